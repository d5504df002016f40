// Shared set-up of the element-chunk and element-tree file tests: the
// element-tree fixture with a small plug-in host of its own in place of the
// real one. Its "libraries" are names: an element whose stored plug-in name
// contains one of them is bound (to a library object of that name that is
// never loaded); every other name is a plug-in that is not installed. A
// bound element keeps its save data in its plug-in data and hands it back
// unchanged; "regen" makes the geometry from the data (one point per data
// byte), like a plug-in that regenerates its element.
#pragma once

#include <wx/filename.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entityTestEnv.h"
#include "model/elements/entityChunkFormat.h"
#include "model/files/projectChunkIO.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

namespace elementfiletest {

using bytes = std::vector<uint8_t>;

struct fakePluginHost {
    std::vector<std::string> installed;
    int attachCalls = 0;
    bool refuseCreate = false;
    pluginUiParameters ui;

    static fakePluginHost &get() {
        static fakePluginHost host;
        return host;
    }

    // Binds e to the library named, as the host does for loaded elements.
    static int attach(entityBase *e, entityGroup *group, const wxString &library, uint32_t size, const void *data,
                      bool addToTree, bool, bool) {
        fakePluginHost &host = get();
        ++host.attachCalls;
        const std::string name(library.utf8_str());
        bool found = false;
        for (const std::string &lib : host.installed)
            if (name.find(lib) != std::string::npos) found = true;
        if (!found) return RUVO_ERROR_UNDEFINED;
        if (host.refuseCreate) return RUVO_ERROR_NO_RESOURCES;
        for (const std::string &lib : host.installed)
            if (name.find(lib) != std::string::npos) e->library = libraryNamed(lib);
        const uint8_t *from = static_cast<const uint8_t *>(data);
        e->pluginData = new bytes(from, from + (data ? size : 0));
        e->setUiParameters(&host.ui);
        if (name.find("regen") != std::string::npos && size > 0) {
            drvx_geom_release(e->geometry);
            e->geometry = drvx_geom_realloc(nullptr, size);
            for (uint32_t i = 0; i < size; ++i) e->geometry[i] = drvx_point{double(from[i]), 0.0, 0.0, 0};
            e->pointCount = size;
        }
        entityPrimary *owner = dynamic_cast<entityPrimary *>(e->parent);
        switch (e->type) {
            case ENTITY_TYPE_PRIMARY:
                if (group) group->addChild(e, &host.ui, addToTree, false);
                break;
            case ENTITY_TYPE_ADDITIONAL:
            case ENTITY_TYPE_POSTPROC:
                if (owner) owner->ensureSubElements()->addChild(e, &host.ui, addToTree, false);
                break;
            case ENTITY_TYPE_INPUT:
                if (owner) owner->setInputElement(e, &host.ui, addToTree, false);
                break;
            default:
                break;
        }
        return RUVO_OK;
    }
    static bool saveData(entityBase *e, std::vector<uint8_t> *out) {
        if (!e->pluginData) return false;
        *out = *static_cast<bytes *>(e->pluginData);
        return true;
    }
    static void release(entityBase *e) {
        delete static_cast<bytes *>(e->pluginData);
        e->pluginData = nullptr;
    }

    // The library object of an installed name, where the host would have
    // loaded it from ("long": a folder deeper than a record holds).
    static drvxExternalIOLib *libraryNamed(const std::string &lib) {
        static std::map<std::string, std::unique_ptr<drvxExternalIOLib>> libraries;
        std::unique_ptr<drvxExternalIOLib> &at = libraries[lib];
        if (!at) {
            static engineInitData unattended;  // no message boxes: the library object is never loaded
            unattended.showUI = 0;
            const std::string folder = lib == "long" ? "/opt/" + std::string(160, 'x') : "/opt/skrivane";
            at.reset(new drvxExternalIOLib(wxString::FromUTF8((folder + "/plugins/" + lib + ".so").c_str()), 1, nullptr,
                                           &unattended));
        }
        return at.get();
    }

    // Connects the host to the element classes.
    void install() {
        installed = {"hatch", "text", "serial", "smooth", "regen", "long"};
        attachCalls = 0;
        refuseCreate = false;
        ui.name = "Fake plug-in";
        ui.commandId = 0x12345;
        entityHost.attachPlugin = &attach;
        entityHost.getSaveData = &saveData;
        entityHost.deleteInstance = &release;
    }
};

// Sets the plug-in path of an element's record.
inline void setPluginPath(entityBase *e, const wxString &path) {
    writeTextField(e->record.libraryPath, sizeof(e->record.libraryPath), path);
}

// Binds an element made in a test as the host would when it is created.
inline void bindFake(entityBase *e, entityGroup *group, const wxString &path, const bytes &data) {
    setPluginPath(e, path);
    ASSERT_EQ(
        fakePluginHost::attach(e, group, path, static_cast<uint32_t>(data.size()), data.data(), false, false, false),
        RUVO_OK);
}

inline bytes pluginDataOf(const entityBase *e) {
    return e->pluginData ? *static_cast<const bytes *>(e->pluginData) : bytes();
}

inline bytes blockHeader(uint32_t version, uint32_t size) {
    bytes out(ELEMENT_BLOCK_HEADER_SIZE, 0);
    ruvo_util_put_be32(out.data(), version);
    ruvo_util_put_be32(out.data() + 4, size);
    return out;
}

inline void append(bytes &to, const bytes &more) { to.insert(to.end(), more.begin(), more.end()); }

inline bytes chunk(const char *tag, const bytes &body) {
    bytes out(tag, tag + 4);
    out.resize(8);
    ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(body.size()));
    append(out, body);
    return out;
}

inline bytes form(const std::vector<bytes> &chunks) {
    bytes out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'K', 'R', 'V'};
    for (const bytes &c : chunks) append(out, c);
    ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

class ElementFileTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        fakePluginHost::get().install();
    }
};

}  // namespace elementfiletest
