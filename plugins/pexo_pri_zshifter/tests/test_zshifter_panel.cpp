// The Z-shifter panel on a display: it opens in the host's panel window,
// shows the selected element, and its edits reach the element's record.
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include <cstring>

#include "skrvtest/paths.h"
#include "skrvtest/wx.h"
#include "zshifter_test_env.h"

using namespace fakehost;

namespace {

// Global because the refresh callback is a plain function that gets no pointer to the test.
int refreshes = 0;
void countRefresh(projectData *, ::entityBase *) { ++refreshes; }

// Builds a configuration block by copying each value to its byte offset. Positions are in
// micrometres and speed in micrometres per second; bit 0 of flags marks the limits as valid.
pluginConfigInfo zshifterLimits(int32_t minUm, int32_t maxUm, int32_t maxSpeed, uint32_t flags) {
    pluginConfigInfo c{};
    uint32_t kind = PLUGIN_CONFIG_KIND_ZSHIFTER;
    std::memcpy(c.bytes + PLUGIN_CONFIG_KIND, &kind, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_LIMIT_FLAGS, &flags, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_MIN_POSITION, &minUm, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_MAX_POSITION, &maxUm, 4);
    std::memcpy(c.bytes + PLUGIN_CONFIG_MAX_SPEED, &maxSpeed, 4);
    return c;
}

// Opens the panel for one element before each test. The helpers set a control and then send its
// event by hand, so the panel's handlers run before the helper returns.
class ZShifterPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        // The plug-in is shared by all tests, so limits set by an earlier one are switched off
        // first. With flags 0 the zero limits are not applied.
        pluginConfigInfo none = zshifterLimits(0, 0, 0, 0);
        zshifterPlugin().setConfigInfo(&none);
        frame = new wxFrame(nullptr, wxID_ANY, "zshifter");
        panel = new wxScrolledWindow(frame);
        frame->Show();
        fx.reset(new zshifterFixture(panel));
        zshifterPlugin().setRefreshCallback(fx->element->object(), &countRefresh);
        zshifterPlugin().select(fx->element->object(), 1, 1);
        // Counting starts after the panel has opened, so only a test's own edits are counted.
        refreshes = 0;
    }
    void TearDown() override {
        // The element is deselected before it is deleted, and the window goes last. Destroy only
        // schedules the deletion of a frame, so events are drained to let it happen before the
        // next test.
        zshifterPlugin().select(nullptr, 1, 0);
        fx.reset();
        frame->Destroy();
        skrvtest::drainEvents(50);
    }
    template <typename T>
    T *control(const char *name) {
        // The search is limited to this panel and uses the names given in buildPanel. A missing
        // name and a control of another type both give null.
        T *w = dynamic_cast<T *>(wxWindow::FindWindowByName(name, panel));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void enter(const char *name, const char *text) {
        auto *f = control<wxTextCtrl>(name);
        // ChangeValue sends no event of its own, so the edit is handled once, through the Enter
        // event below. The event object must be set because handleCommand tells the fields apart
        // by it.
        f->ChangeValue(text);
        wxCommandEvent e(wxEVT_TEXT_ENTER, f->GetId());
        e.SetEventObject(f);
        f->ProcessWindowEvent(e);
    }
    void check(const char *name, bool on) {
        auto *c = control<wxCheckBox>(name);
        c->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, c->GetId());
        e.SetEventObject(c);
        c->ProcessWindowEvent(e);
    }
    zshifterParameters &params() { return fx->params(); }

    wxFrame *frame = nullptr;
    wxScrolledWindow *panel = nullptr;
    std::unique_ptr<zshifterFixture> fx;
};

}  // namespace

TEST_F(ZShifterPanel, OpensAndShowsTheElement) {
    EXPECT_EQ(control<wxChoice>("scanhead")->GetCount(), 9u);
    // The list counts from 1 while the index and the stored scanhead count from 0.
    EXPECT_EQ(control<wxChoice>("scanhead")->GetString(2), "Scanhead 3");
    EXPECT_EQ(control<wxTextCtrl>("position")->GetValue(), "1.000");
    EXPECT_EQ(control<wxTextCtrl>("speed")->GetValue(), "1.000");
    skrvtest::drainEvents(100);
    skrvtest::saveScreenshot(frame, skrvtest::outDir("zshifter_panel") + "/panel.png");
}

TEST_F(ZShifterPanel, EditsReachTheRecord) {
    auto *head = control<wxChoice>("scanhead");
    head->SetSelection(3);
    wxCommandEvent e(wxEVT_CHOICE, head->GetId());
    e.SetEventObject(head);
    head->ProcessWindowEvent(e);
    enter("delay", "1.5");
    enter("position", "-2.5");
    enter("speed", "12");
    check("relative", true);
    // One refresh for each of the five edits. The values arrive in thousandths: 1.5 s as 1500,
    // -2.5 mm as -2500 and 12 mm/s as 12000.
    EXPECT_EQ(refreshes, 5);
    EXPECT_EQ(params().scanhead, 3);
    EXPECT_EQ(params().delay, 1500);
    EXPECT_EQ(params().position, -2500);
    EXPECT_EQ(params().speed, 12000);
    EXPECT_EQ(params().flags, ZSHIFTER_FLAG_RELATIVE);
    uint32_t length;
    const uint8_t *r = static_cast<const uint8_t *>(zshifterPlugin().getSaveData(fx->element->object(), &length));
    EXPECT_EQ(r[20], 3);
    // New elements start from the last edited values.
    zshifterFixture next;
    EXPECT_EQ(next.params().scanhead, 3);
    EXPECT_EQ(next.params().delay, 1500);
}

TEST_F(ZShifterPanel, HomePositionDisablesTheMotionFields) {
    check("home", true);
    EXPECT_EQ(params().flags & ZSHIFTER_FLAG_HOME, ZSHIFTER_FLAG_HOME);
    EXPECT_FALSE(control<wxWindow>("position")->IsEnabled());
    EXPECT_FALSE(control<wxWindow>("speed")->IsEnabled());
    EXPECT_FALSE(control<wxWindow>("relative")->IsEnabled());
    check("home", false);
    EXPECT_TRUE(control<wxWindow>("position")->IsEnabled());
}

TEST_F(ZShifterPanel, LimitsWithoutAndWithTheShiftersConfiguration) {
    // Without valid limits the position may run to 1000000 mm either way, which is 1000000000 in
    // the record and still fits in int32_t.
    enter("position", "999999");
    EXPECT_EQ(params().position, 999999000);
    enter("position", "-1000000");
    EXPECT_EQ(params().position, -1000000000);
    enter("speed", "0");
    EXPECT_EQ(params().speed, 10);  // 0.01 mm/s

    pluginConfigInfo c = zshifterLimits(-5000, 5000, 20000, 1);
    zshifterPlugin().setConfigInfo(&c);
    // 10 mm is above the 5 mm maximum, so 5000 is stored and the field's own text is corrected to
    // match.
    enter("position", "10");
    EXPECT_EQ(params().position, 5000);
    EXPECT_EQ(control<wxTextCtrl>("position")->GetValue(), "5.000");
    enter("speed", "50");
    EXPECT_EQ(params().speed, 20000);
    // Limits not marked valid are not used.
    c = zshifterLimits(-5000, 5000, 20000, 0);
    zshifterPlugin().setConfigInfo(&c);
    enter("position", "10");
    EXPECT_EQ(params().position, 10000);
}

TEST_F(ZShifterPanel, SelectingFillsTheFieldsAndLimitsTheStoredMotion) {
    zshifterFixture other;
    other.params().position = 2000000000;  // beyond the accepted range
    other.params().speed = 0;
    other.params().delay = 250;
    other.params().scanhead = 5;
    zshifterPlugin().select(other.element->object(), 1, 0);
    other.element->panel = panel;
    // Opening the panel already writes to the record: 2000000 mm is cut to 1000000 mm and speed 0
    // is raised to 0.01 mm/s, stored as 10.
    zshifterPlugin().select(other.element->object(), 1, 1);
    EXPECT_EQ(control<wxChoice>("scanhead")->GetSelection(), 5);
    EXPECT_EQ(control<wxTextCtrl>("delay")->GetValue(), "0.250");
    EXPECT_EQ(other.params().position, 1000000000);
    EXPECT_EQ(other.params().speed, 10);
    // This element ends with the test body, before TearDown runs, so it has to be deselected here.
    zshifterPlugin().select(nullptr, 1, 0);
}

TEST(ZShifterUiParameters, NameIconsAndCapabilities) {
    pluginUiParameters ui;
    ASSERT_EQ(zshifterPlugin().getUiParameters(&ui, 1), RUVO_OK);
    EXPECT_EQ(ui.name, "Z-Shifter");
    EXPECT_EQ(ui.description, "Control Z-position via separate Focus Shifter / Beam Expander");
    ASSERT_NE(ui.smallIcon, nullptr);
    ASSERT_NE(ui.largeIcon, nullptr);
    EXPECT_EQ(ui.smallIcon->GetWidth(), 25);
    EXPECT_EQ(ui.largeIcon->GetWidth(), 15);
    EXPECT_EQ(ui.capabilities1, 15u);
    EXPECT_EQ(ui.capabilities2, 4u);
    EXPECT_EQ(ui.commandId, 11018u);
    // The icons belong to the caller of getUiParameters, who must delete them.
    delete ui.smallIcon;
    delete ui.largeIcon;
}
