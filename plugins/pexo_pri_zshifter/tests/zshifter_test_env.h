// The Z-shifter plug-in loaded once per test program, and an element of it.
#pragma once

#include <gtest/gtest.h>

#include "plugin_fake_host.h"
#include "zshifter_params.h"

namespace fakehost {

// Loaded at the first call and shared from then on, so host services and limits that one test sets
// remain for the next.
inline pluginEntries &zshifterPlugin() {
    static pluginEntries e = pluginEntries::load(ZSHIFTER_PLUGIN_PATH);
    return e;
}

// An element with its plug-in instance. The project is declared first and so outlives the element
// that points to it.
struct zshifterFixture {
    fakeProject project;
    std::unique_ptr<fakeElement> element;

    explicit zshifterFixture(wxWindow *panel = nullptr) {
        element.reset(new fakeElement(ENTITY_TYPE_PRIMARY));
        element->project = project.data();
        element->panel = panel;
        EXPECT_EQ(zshifterPlugin().createInstance(element->object(), nullptr), RUVO_OK);
    }
    ~zshifterFixture() {
        // pluginData is null if createInstance failed, as EXPECT does not stop the test.
        if (element && element->pluginData) zshifterPlugin().deleteInstance(element->object());
    }
    zshifterParameters &params() { return *static_cast<zshifterParameters *>(element->pluginData); }
};

}  // namespace fakehost
