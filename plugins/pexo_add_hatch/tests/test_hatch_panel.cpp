// The hatch panel on a display: it opens in the host's panel window, shows
// the selected element, and every edit reaches the element's record.
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "hatch_test_env.h"
#include "model/accounts/user_accounts.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

using namespace fakehost;

// GTK probes OpenGL when it opens the display, before any test runs; with
// the geometry library's OpenGL dependencies also loaded through the
// plug-in, the leak checker no longer sees what holds that probe's memory
// at exit. Nothing of ours is allocated under that call; the full stacks
// (the graphics drivers have no frame pointers) let the checker tell.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    // The sanitizer runtime calls this by name and expects one pattern per line. A leak is dropped
    // when a frame of its allocation stack matches the pattern, so the stack has to be complete
    // down to this function.
    return "leak:epoxy_glx_version\n";
}
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

namespace {

// What the host does on the refresh callback: regenerate the element.
int refreshes = 0;
void refreshElement(projectData *, ::entityBase *element) {
    // The count lets a test tell that an edit asked for a regeneration, even when the resulting
    // lines would look the same.
    ++refreshes;
    hatchPlugin().recalculate(static_cast<void *>(element), 0);
}

// Each test gets its own frame, panel window and selected element. The helpers set a control's
// value and then send the matching event by hand, because the setters used here raise none.
// ProcessWindowEvent runs the handlers before it returns, so the record can be checked on the very
// next line without an event loop.
class HatchPanel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The defaults file goes to the user configuration directory.
        const std::string home = skrvtest::outDir("hatch_panel_home");
        // This has to happen before the first use of the defaults path, which wxWidgets derives
        // from HOME. It also keeps the tests away from the real user's settings.
        setenv("HOME", home.c_str(), 1);
    }

    void SetUp() override {
        // A defaults file left by an earlier test would otherwise supply the starting values of
        // the panel built below.
        std::remove(defaultsPath().c_str());
        pluginConfigInfo c = scannerConfig(100, 1000000);  // minimum step 0.0001 mm
        hatchPlugin().setConfigInfo(&c);
        frame = new wxFrame(nullptr, wxID_ANY, "hatch");
        panel = new wxScrolledWindow(frame);
        frame->Show();
        fx.reset(new hatchFixture(square(0, 0, 10), panel, engineFlags()));
        hatchPlugin().setRefreshCallback(fx->hatch->object(), &refreshElement);
        // The values go straight into the record, and the selection that follows makes the panel
        // show them: 500 becomes "0.500" mm and 90000 becomes "90.000" degrees.
        fx->params() = baseParams(500, 90000);
        hatchPlugin().select(fx->hatch->object(), 1, 1);
        // Refreshes caused by the setup itself must not count as the result of an edit.
        refreshes = 0;
    }
    void TearDown() override {
        // The order matters: the plug-in lets go of the element first, then the element is
        // destroyed, then the window. Destroy() only schedules the deletion of a top-level window,
        // so pending events are drained to finish it before the next test.
        hatchPlugin().select(nullptr, 1, 0);
        fx.reset();
        frame->Destroy();
        skrvtest::drainEvents(50);
    }
    // SetUp calls this, not the constructor, so an override in a derived fixture takes effect.
    // Null means that no flags are passed.
    virtual engineInitData *engineFlags() { return nullptr; }

    static std::string defaultsPath() {
        return (wxStandardPaths::Get().GetUserConfigDir() + "/.skrvuiAddHatch").utf8_string();
    }
    template <typename T>
    T *control(const char *name) {
        // The search covers only the descendants of this test's panel. A second panel in the same
        // frame has controls of the same names, and they are not found here.
        T *w = dynamic_cast<T *>(wxWindow::FindWindowByName(name, panel));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void enter(const char *name, const char *text) {
        auto *f = control<wxTextCtrl>(name);
        // ChangeValue sends no text event, so the plug-in sees nothing until the Enter event
        // below, as when a user finishes typing.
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
        e.SetInt(on);
        c->ProcessWindowEvent(e);
    }
    void choose(const char *name, int index) {
        auto *c = control<wxChoice>(name);
        c->SetSelection(index);
        wxCommandEvent e(wxEVT_CHOICE, c->GetId());
        e.SetEventObject(c);
        e.SetInt(index);
        c->ProcessWindowEvent(e);
    }
    void spin(const char *name, int value) {
        auto *s = control<wxSpinCtrl>(name);
        s->SetValue(value);
        wxSpinEvent e(wxEVT_SPINCTRL, s->GetId());
        e.SetEventObject(s);
        e.SetPosition(value);
        s->ProcessWindowEvent(e);
    }
    bool checked(const char *name) { return control<wxCheckBox>(name)->IsChecked(); }
    bool enabled(const char *name) { return control<wxWindow>(name)->IsEnabled(); }
    hatchParameters &params() { return fx->params(); }
    // Reads the plug-in's own data for the element, to tell whether the next regeneration would
    // keep the existing lines.
    uint8_t keepGeometry() { return static_cast<hatchInstanceData *>(fx->hatch->pluginData)->keepGeometry; }

    wxFrame *frame = nullptr;
    wxScrolledWindow *panel = nullptr;
    std::unique_ptr<hatchFixture> fx;
};

}  // namespace

TEST_F(HatchPanel, OpensInTheHostWindowAndShowsTheElement) {
    EXPECT_FALSE(panel->GetChildren().empty());
    EXPECT_EQ(control<wxTextCtrl>("hatchDistance")->GetValue(), "0.500");
    EXPECT_EQ(control<wxTextCtrl>("hatchAngle")->GetValue(), "90.000");
    EXPECT_EQ(control<wxChoice>("hatchStyle")->GetSelection(), 0);
    EXPECT_FALSE(checked("crossEnabled"));
    EXPECT_NE(control<wxCheckBox>("hide"), nullptr);
    EXPECT_NE(control<wxCheckBox>("invert"), nullptr);
}

TEST_F(HatchPanel, EveryControlChangesTheRecord) {
    // The order follows what the panel enables: a line style other than continuous comes before
    // the line distance, a nonzero angle offset before the repeats, and tiles before the tile
    // skip. The hatch style comes last because inner lines disable the hatch angle.
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"hatch distance", [&] { enter("hatchDistance", "0.25"); }},
        {"hatch angle", [&] { enter("hatchAngle", "45"); }},
        {"line style", [&] { choose("lineStyle", 2); }},
        {"line distance", [&] { enter("lineDistance", "0.3333"); }},
        {"angle offset", [&] { enter("angleOffset", "-12.5"); }},
        {"repeat", [&] { spin("repeat", 3); }},
        {"interleave", [&] { spin("interleave", 4); }},
        {"tiles", [&] { check("tiles", true); }},
        {"tile skip", [&] { spin("tileSkip", 5); }},
        {"align hatch", [&] { check("alignHatch", true); }},
        {"inner lines", [&] { choose("hatchStyle", 4); }},
    };
    for (auto &e : edits) {
        SCOPED_TRACE(e.first);
        const int before = refreshes;
        e.second();
        // One edit may refresh more than once; what counts is that none passes without a refresh.
        EXPECT_GT(refreshes, before);
    }
    const hatchParameters &p = params();
    // Lengths are stored in whole micrometres and angles in thousandths of a degree. So 0.3333 mm,
    // which is 333.3 micrometres, is stored as 333, and -12.5 degrees as -12500.
    EXPECT_EQ(p.hatchDistance, 250);
    EXPECT_EQ(p.hatchAngle, 45000);
    EXPECT_EQ(p.lineStyle, 2);
    EXPECT_EQ(p.lineDistance, 333);
    EXPECT_EQ(p.angleOffset, -12500);
    EXPECT_EQ(p.repeat, 3);
    EXPECT_EQ(p.interleave, 4);
    EXPECT_EQ(p.extras & HATCH_EXTRA_TILES, HATCH_EXTRA_TILES);
    EXPECT_EQ(p.tileSkip, 5);
    EXPECT_EQ(p.options & HATCH_OPTION_ALIGN_HATCH, HATCH_OPTION_ALIGN_HATCH);
    EXPECT_EQ(p.hatchStyle, 4);
    // The saved record carries the edits, and new elements take them.
    uint32_t length;
    const uint8_t *r = static_cast<const uint8_t *>(hatchPlugin().getSaveData(fx->hatch->object(), &length));
    // The hatch distance occupies bytes 20 to 23 of the saved record, highest byte first, so 250
    // is stored as 0, 0, 0, 250.
    EXPECT_EQ(r[20] << 24 | r[21] << 16 | r[22] << 8 | r[23], 250);
    // This element is created without a panel window and still starts with the edited values, so
    // they come from the plug-in's template and not from the controls.
    hatchFixture next(square(0, 0, 5));
    EXPECT_EQ(next.params().hatchAngle, 45000);
    EXPECT_EQ(next.params().tileSkip, 5);
}

TEST_F(HatchPanel, ExclusiveChoicesUncheckEachOther) {
    const std::pair<const char *, const char *> pairs[] = {
        {"custom", "penSpot"}, {"boundingBox", "invert"}, {"hide", "hideRepeats"}};
    spin("repeat", 2);  // "Hide repeated hatch from view" counts only while enabled
    // Repeats need a nonzero angle offset, and "hideRepeats" needs at least one repeat.
    enter("angleOffset", "10");
    for (auto &pr : pairs) {
        SCOPED_TRACE(pr.first);
        // Checking second, first, then second again tests the exclusion in both directions. Each
        // pair ends with its second option set, which the masks after the loop rely on.
        check(pr.second, true);
        check(pr.first, true);
        EXPECT_TRUE(checked(pr.first));
        EXPECT_FALSE(checked(pr.second));
        check(pr.second, true);
        EXPECT_FALSE(checked(pr.first));
    }
    EXPECT_EQ(params().options & (HATCH_OPTION_CUSTOM | HATCH_OPTION_PEN_SPOTSIZE), HATCH_OPTION_PEN_SPOTSIZE);
    EXPECT_EQ(params().extras & (HATCH_EXTRA_HIDE | HATCH_EXTRA_HIDE_REPEATS), HATCH_EXTRA_HIDE_REPEATS);
}

TEST_F(HatchPanel, OuterStylesStartWithTenInsteadOfAHundredLines) {
    choose("hatchStyle", HATCH_STYLE_OUTER_STRAIGHT);
    EXPECT_EQ(params().lineCount, 10);
    EXPECT_EQ(control<wxSpinCtrl>("lineCount")->GetValue(), 10);
    choose("hatchStyle", HATCH_STYLE_LINES_FORWARD);
    // A count entered by the user survives the later switch to an outer style; only the starting
    // count is replaced by 10.
    spin("lineCount", 50);
    choose("hatchStyle", HATCH_STYLE_OUTER_ROUNDED);
    EXPECT_EQ(params().lineCount, 50);
}

TEST_F(HatchPanel, HatchOffsetIsAtLeastTheMinimumStep) {
    enter("hatchOffset", "0");
    EXPECT_EQ(params().hatchOffset, 0);               // 0.0001 mm rounds to 0 micrometres
    // The minimum step is the first argument divided by the second: 100 / 100000 = 0.001 mm, or 1
    // micrometre. That is the smallest step that still shows in the record, so the zero and the
    // negative offset below both end up as 1.
    pluginConfigInfo c = scannerConfig(100, 100000);  // 0.001 mm
    hatchPlugin().setConfigInfo(&c);
    enter("hatchOffset", "0");
    EXPECT_EQ(params().hatchOffset, 1);
    enter("hatchOffset", "-0.5");
    EXPECT_EQ(params().hatchOffset, 1);
    enter("hatchDistance", "0");  // clamped to 0.001 mm, at least the minimum step
    EXPECT_EQ(params().hatchDistance, 1);
}

TEST_F(HatchPanel, CrossAngleOfMinusOneThousandthMeansNoCrossing) {
    check("crossEnabled", true);
    enter("crossAngle", "30");
    EXPECT_EQ(params().crossAngle, 30000);
    // The stored value -1 doubles as the mark for "no crossing". Typing -0.001 degrees gives that
    // same number, and unchecking the box leaves it there.
    enter("crossAngle", "-0.001");
    EXPECT_EQ(params().crossAngle, -1);
    check("crossEnabled", false);
    EXPECT_EQ(params().crossAngle, -1);
}

// Hiding the hatch keeps its lines; any other edit regenerates them, and so
// does the host's next regeneration after the hide.
TEST_F(HatchPanel, HidingAloneKeepsTheLines) {
    ASSERT_EQ(fx->recalc(), RUVO_OK);
    // The address is kept as well as the count, because regenerating the same shape would give an
    // equal count and prove nothing.
    const drvx_point *lines = fx->hatch->geometry;
    const uint32_t count = fx->hatch->pointCount;
    ASSERT_GT(count, 0u);
    // The refresh callback runs the regeneration inside this call, so its effect is already
    // visible on the next line.
    check("hide", true);
    EXPECT_EQ(fx->hatch->geometry, lines);  // regenerated through the callback, lines kept
    EXPECT_EQ(fx->hatch->pointCount, count);
    EXPECT_TRUE(fx->hatch->record.flags & ENTITY_FLAG_INVISIBLE);
    EXPECT_EQ(keepGeometry(), 0);  // used up by that regeneration

    // A larger square at an unchanged hatch distance needs more lines. The point count therefore
    // grows only if the lines were really generated again and not kept from the hide.
    fx->parent->setOutline(square(0, 0, 20));  // the parent changes: the host regenerates
    ASSERT_EQ(fx->recalc(), RUVO_OK);
    EXPECT_GT(fx->hatch->pointCount, count);

    check("hide", false);
    enter("hatchAngle", "0");
    EXPECT_EQ(keepGeometry(), 0);
    EXPECT_NEAR(fx->hatch->geometry[0].x, fx->hatch->geometry[1].x, 1e-9);  // vertical lines now
}

TEST_F(HatchPanel, EnablingFollowsTheParameters) {
    enter("angleOffset", "0");
    EXPECT_FALSE(enabled("repeat"));
    enter("angleOffset", "5");
    EXPECT_TRUE(enabled("repeat"));
    // The repeat field itself stays enabled through the angle offset, while "hideRepeats" follows
    // the number of repeats: off at 0, on from 1.
    spin("repeat", 0);
    EXPECT_FALSE(enabled("hideRepeats"));
    spin("repeat", 1);
    EXPECT_TRUE(enabled("hideRepeats"));

    EXPECT_FALSE(enabled("lineDistance"));  // continuous lines have no distance
    choose("lineStyle", LINE_STYLE_DOTTED);
    EXPECT_TRUE(enabled("lineDistance"));
    EXPECT_TRUE(enabled("alignDots"));  // 90 degrees is on an axis
    enter("hatchAngle", "45");
    EXPECT_FALSE(enabled("alignDots"));

    check("atBorder", true);
    EXPECT_FALSE(enabled("boundingBox"));
    EXPECT_FALSE(enabled("penSpot"));
    // Changing the style has to clear the option in both the checkbox and the record, or the two
    // would disagree.
    choose("hatchStyle", HATCH_STYLE_ZIGZAG);  // "At border" only for forward lines
    EXPECT_FALSE(checked("atBorder"));
    EXPECT_EQ(params().options & HATCH_OPTION_AT_BORDER, 0u);

    EXPECT_FALSE(enabled("insideOut"));
    choose("hatchStyle", HATCH_STYLE_INNER_LINES);
    EXPECT_TRUE(enabled("insideOut"));
    EXPECT_FALSE(enabled("hatchAngle"));
    EXPECT_TRUE(enabled("lineCount"));

    EXPECT_FALSE(enabled("tileSize"));
    check("tiles", true);
    EXPECT_TRUE(enabled("tileSize"));
    spin("tileSkip", 3);
    // The tile skip sets the upper limit of the tile drop, so a skip of 3 allows a drop of at most
    // 3.
    EXPECT_EQ(control<wxSpinCtrl>("tileDrop")->GetMax(), 3);
}

TEST_F(HatchPanel, SaveAsDefaultWritesTheRecordThatTheNextPanelReads) {
    enter("hatchDistance", "0.125");
    enter("hatchAngle", "30");
    auto *button = control<wxButton>("saveDefault");
    ASSERT_TRUE(button->IsEnabled());
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
    std::ifstream in(defaultsPath(), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t length;
    const uint8_t *r = static_cast<const uint8_t *>(hatchPlugin().getSaveData(fx->hatch->object(), &length));
    // The file has to be the 96-byte saved record and nothing else, with no header or trailing
    // bytes. The test stops here if it differs, since the rest depends on what the file holds.
    ASSERT_EQ(file, std::vector<uint8_t>(r, r + 96));

    // A program starting anew builds its panel with the first element: that
    // element takes the saved values.
    {
        hatchFixture other(square(0, 0, 5));
        other.params() = baseParams(1000, 90000);
        hatchPlugin().select(other.hatch->object(), 1, 1);
        // The template in memory now differs from the file, which still holds 30 degrees. The
        // panel built next can therefore show 30 only by reading the file. The edit goes through
        // the first panel, which acts on the selected element.
        enter("hatchAngle", "77");  // the template now holds 77 degrees
    }
    // The frame owns this window and deletes it with its other children.
    auto *second = new wxScrolledWindow(frame);
    hatchFixture first(square(0, 0, 5), second);
    EXPECT_EQ(first.params().hatchDistance, 125);
    EXPECT_EQ(first.params().hatchAngle, 30000);
    // An element without a panel gets 30 degrees too, so the file replaced the template and not
    // just the values of the first element.
    hatchFixture later(square(0, 0, 5));
    EXPECT_EQ(later.params().hatchAngle, 30000);
    // The local elements are destroyed when the test ends, so the selection is dropped before
    // that.
    hatchPlugin().select(nullptr, 1, 0);
}

TEST_F(HatchPanel, SaveAsDefaultNeedsTheRightWhileUsersAreManaged) {
    userPrivilegeRecord privileges;
    privileges.userManagementEnabled = true;
    UserData user;
    user.rights = 0;
    // The same user is tried without and with the right. The fixture is given pointers to the user
    // and the privileges, so both are declared outside the loop and outlive it.
    for (uint32_t rights : {0u, uint32_t(PRIVILEGE_MODIFY_SETTINGS)}) {
        user.rights = int32_t(rights);
        auto *window = new wxScrolledWindow(frame);
        hatchFixture managed(square(0, 0, 5), window, nullptr, [&](fakeElement &e) {
            e.privileges = &privileges;
            e.currentUser = &user;
        });
        // The lookup names the new window directly, because control() searches the panel from
        // SetUp, which was built without user management.
        auto *button = dynamic_cast<wxButton *>(wxWindow::FindWindowByName("saveDefault", window));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->IsEnabled(), rights != 0);
    }
    hatchPlugin().select(nullptr, 1, 0);
}

namespace {

// With "InitIntFlags" set, "Invert" and the hide options are left out.
engineInitPluginView siblingEdition{0, 0, 0, 1};

class HatchPanelSibling : public HatchPanel {
  protected:
    // The flags object has static lifetime, so the pointer stays valid for as long as a fixture
    // may use it.
    engineInitData *engineFlags() override { return reinterpret_cast<engineInitData *>(&siblingEdition); }
};

}  // namespace

TEST_F(HatchPanelSibling, LeavesOutInvertAndTheHideOptions) {
    // Searched directly, since control() would record a failure for a control that is absent.
    EXPECT_EQ(wxWindow::FindWindowByName("invert", panel), nullptr);
    EXPECT_EQ(wxWindow::FindWindowByName("hide", panel), nullptr);
    EXPECT_EQ(wxWindow::FindWindowByName("hideRepeats", panel), nullptr);
    // In the full panel this choice unchecks "invert"; here it has to work with no such checkbox.
    check("boundingBox", true);
    EXPECT_EQ(params().options & HATCH_OPTION_INVERT, 0u);
    // The hidden flag is left to the host in this mode.
    fx->hatch->record.flags |= ENTITY_FLAG_INVISIBLE;
    // A regeneration must leave the flag as the host set it, although "hide" is not set in the
    // record.
    ASSERT_EQ(fx->recalc(), RUVO_OK);
    EXPECT_TRUE(fx->hatch->record.flags & ENTITY_FLAG_INVISIBLE);
}

TEST(HatchUiParameters, NameIconsAndCapabilities) {
    pluginUiParameters ui;
    ASSERT_EQ(hatchPlugin().getUiParameters(&ui, 7), RUVO_OK);
    EXPECT_EQ(ui.name, "Hatch");
    EXPECT_EQ(ui.description, "Define fill pattern for closed polygons");
    ASSERT_NE(ui.smallIcon, nullptr);
    ASSERT_NE(ui.largeIcon, nullptr);
    EXPECT_EQ(ui.smallIcon->GetWidth(), 25);
    EXPECT_EQ(ui.largeIcon->GetHeight(), 15);
    EXPECT_EQ(ui.capabilities1, 0u);
    EXPECT_EQ(ui.capabilities2, 16u);
    EXPECT_EQ(ui.commandId, 12001u);
    // The icons belong to the caller of getUiParameters, who has to delete them.
    delete ui.smallIcon;
    delete ui.largeIcon;
}
