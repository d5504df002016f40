// New elements of element plug-ins in the running user interface: where each
// list type puts its element, the linked shadows, the shared parameter panel
// in the property notebook (the real hatch and Z-shifter panels among
// them), a creation the plug-in refuses, and the mouse events handed to the
// plug-in of the element whose panel is shown.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <filesystem>
#include <string>

#include "marking/elementPluginHostCreate.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "settings/language_settings.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"
#include "testPluginControl.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own folder tree, home folder and configuration file, named
// after the test. Plug-ins must be copied in with install() or installReal() before start(),
// because start() builds the plug-in lists from what lies under base. A test may also skip
// start(); TearDown copes with both.
class PluginElementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The filter list keeps a plain pointer to closer, so TearDown has to take it out again
        // before the fixture is destroyed.
        wxEvtHandler::AddFilter(&closer);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("plugin_elements")) / name;
        // Leftovers of an earlier run would be found as plug-ins too, so the folder starts empty.
        fs::remove_all(base);
        for (const char *folder : {"priplugins", "addplugins", "postplugins", "inputplugins"})
            fs::create_directories(base / folder);
        setenv("HOME", (base / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base / "home").c_str(), 1);
        // Set() returns the configuration that was active before and leaves it to the caller,
        // hence the delete. The same call with nullptr in TearDown frees the one made here.
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (base / "keys.ini").string()));
    }
    void TearDown() override {
        // Without start() there may be no project, so the pointers are tested before the elements
        // are cleared.
        if (projectDataPtr && projectDataPtr->rootGroup) {
            clearPluginPanelElement();
            // The selection only refers to elements that the root group holds, so it forgets them
            // instead of deleting them. This comes before the root group deletes its children; the
            // other way round it would keep pointers to deleted elements.
            projectDataPtr->selectionGroup->forgetChildren();
            projectDataPtr->rootGroup->removeAllChildren(true);
        }
        // Elements go first and the engine after them, since an element still refers to its
        // plug-in library. Events left over from the shutdown are then handled while closer and
        // the configuration still exist.
        skrv_exit_if();
        skrvtest::drainEvents(200);
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }

    // Copies a test plug-in into one of the list folders. With a name in as, the same built
    // library can stand in a second list: "hatch" with "tp_post.so" is later found as "tp_post".
    // Without it, "hatch" becomes "tp_hatch.so".
    void install(const std::string &variant, const char *folder, const std::string &as = "") {
        const fs::path from = fs::path(SKRV_TEST_PLUGIN_DIR) / ("tp_" + variant + ".so");
        fs::copy_file(from, base / folder / (as.empty() ? "tp_" + variant + ".so" : as),
                      fs::copy_options::overwrite_existing);
    }
    // Takes a plug-in from the build's library folder, which has the same subfolder names as base.
    void installReal(const char *folder, const char *file) {
        fs::copy_file(fs::path(SKRV_LIB_DIR) / folder / file, base / folder / file,
                      fs::copy_options::overwrite_existing);
    }
    // The engine with its user interface, then the plug-ins laid out here.
    void start() {
        int count = 0;
        // Nothing creates this file; the path only points the engine away from any real one. The
        // string is a named variable so that its characters outlive the call below, whose argument
        // list ends at NULL.
        const std::string oem = (base / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255, "InitOEMFilePath", oem.c_str(), NULL), 1);
        ASSERT_NE(shellLayout.notebook, nullptr);
        createElementPluginLists(projectDataPtr, engineInitPtr, wxString::FromUTF8(base.c_str()));
    }
    // Looks a library up by its file name without ".so". A missing list or library is reported
    // here but still returned as null, since ASSERT cannot be used in a function with a result;
    // callers check before they go on.
    static drvxExternalIOLib *lib(drvxExternalIOLibs *list, const char *name) {
        drvxExternalIOLib *found = list ? list->findByName(name) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    testPluginCounters *counters(const char *folder, const char *file) {
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the
        // counters are those of the copy the engine uses, not of a fresh load. The handle adds a
        // reference that dlclose gives back; the function stays callable as long as the engine
        // keeps the library loaded.
        void *handle = dlopen((base / folder / file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return nullptr;
        auto fn = reinterpret_cast<test_plugin_counters_fn>(dlsym(handle, "test_plugin_counters"));
        dlclose(handle);
        return fn ? fn() : nullptr;
    }
    // Switches the behaviour of the loaded copy. The mode stays until it is set again, so the
    // tests go back to TEST_PLUGIN_MODE_NORMAL after each forced answer.
    void setMode(const char *folder, const char *file, int mode) {
        void *handle = dlopen((base / folder / file).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto fn = reinterpret_cast<test_plugin_set_mode_fn>(dlsym(handle, "test_plugin_set_mode"));
        dlclose(handle);
        fn(mode);
    }
    // A refused creation comes through as null, because dynamic_cast of a null pointer is null.
    static entityPrimary *newPrimary(drvxExternalIOLib *primaryLib) {
        return dynamic_cast<entityPrimary *>(createPluginElement(primaryLib, nullptr, projectDataPtr, false));
    }
    // Gives wxNOT_FOUND when the panel is not a page at the moment.
    static int pageOf(wxWindow *panel) { return shellLayout.notebook->FindPage(panel); }

    skrvtest::languageDialogCloser closer;
    fs::path base;
    // Records for the whole life of the fixture, start() included, so tests compare against a
    // count taken just before the step they check.
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(PluginElementTest, EachListTypePutsItsElementWhereItBelongs) {
    install("primary", "priplugins");
    install("shadow", "priplugins");
    install("hatch", "addplugins");
    install("hatch", "postplugins", "tp_post.so");
    install("input", "inputplugins");
    start();
    entityGroup *root = projectDataPtr->rootGroup;
    drvxExternalIOLib *square = lib(priPluginLibs, "tp_primary");
    drvxExternalIOLib *shadowed = lib(priPluginLibs, "tp_shadow");
    drvxExternalIOLib *hatch = lib(addPluginLibs, "tp_hatch");
    drvxExternalIOLib *post = lib(postPluginLibs, "tp_post");
    drvxExternalIOLib *input = lib(inputPluginLibs, "tp_input");
    ASSERT_TRUE(square && shadowed && hatch && post && input);

    // Primary: into the root group, bound, with the library's panel.
    entityPrimary *p = newPrimary(square);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->parent, root);
    EXPECT_EQ(root->children.back(), p);
    EXPECT_EQ(p->library, square);
    EXPECT_EQ(p->panel, square->panel);
    EXPECT_EQ(square->panel->GetParent(), shellLayout.notebook);
    EXPECT_EQ(p->linkedElement, nullptr);
    // Pen 3 and head bits 0 and 2 are set by hand, so that the same values on the attached
    // elements below show that they were copied from this primary.
    p->record.pens[0] = 3;
    p->record.headFlags = 0x5;

    // Additional on a primary without sub-element group: the group is made,
    // the element takes the primary's pen and heads.
    ASSERT_EQ(p->subElements, nullptr);
    entityBase *a = createPluginElement(hatch, p, projectDataPtr, false);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(p->subElements, nullptr);
    EXPECT_EQ(a->type, ENTITY_TYPE_ADDITIONAL);
    EXPECT_EQ(p->subElements->children.back(), a);
    EXPECT_EQ(a->record.pens[0], 3);
    EXPECT_EQ(a->record.headFlags, 0x5);
    // A second one joins the existing group; post-processing goes there too.
    entityBase *a2 = createPluginElement(hatch, p, projectDataPtr, false);
    entityBase *pp = createPluginElement(post, p, projectDataPtr, false);
    ASSERT_TRUE(a2 && pp);
    EXPECT_EQ(pp->type, ENTITY_TYPE_POSTPROC);
    // The three are a, a2 and pp: both kinds share one group.
    EXPECT_EQ(p->subElements->getChildCount(), 3);
    EXPECT_EQ(pp->record.pens[0], 3);
    // Input: the primary's input.
    entityBase *in = createPluginElement(input, p, projectDataPtr, false);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->type, ENTITY_TYPE_INPUT);
    EXPECT_EQ(p->inputElement, in);
    // Attached kinds without a primary: nothing.
    EXPECT_EQ(createPluginElement(hatch, nullptr, projectDataPtr, false), nullptr);
    EXPECT_EQ(createPluginElement(input, nullptr, projectDataPtr, false), nullptr);

    // A primary plug-in with 0x200: a second primary linked as its shadow,
    // and an additional element on it gets its own shadow under that one.
    entityPrimary *s = newPrimary(shadowed);
    ASSERT_NE(s, nullptr);
    auto *shadow = dynamic_cast<entityPrimary *>(s->linkedElement);
    ASSERT_NE(shadow, nullptr);
    // The shadow knows s as its parent although no child list of the root group holds it; it is
    // reached through linkedElement.
    EXPECT_EQ(shadow->parent, s);
    EXPECT_EQ(shadow->library, shadowed);
    EXPECT_EQ(root->children.back(), s);  // the shadow is in no group
    entityBase *sa = createPluginElement(hatch, s, projectDataPtr, false);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sa->linkedElement, nullptr);
    ASSERT_NE(shadow->subElements, nullptr);
    // The hatch's shadow is reachable in two ways, as the link of sa and as the last child of the
    // shadow's own group. Both must give the same element.
    EXPECT_EQ(shadow->subElements->children.back(), sa->linkedElement);
    EXPECT_EQ(sa->linkedElement->library, hatch);
    EXPECT_EQ(s->subElements->children.back(), sa);
}

TEST_F(PluginElementTest, PanelsArePage0AndARefusedCreationLeavesNothing) {
    install("primary", "priplugins");
    install("hostile", "priplugins");
    installReal("addplugins", "pexo_add_hatch.so");
    installReal("priplugins", "pexo_pri_zshifter.so");
    start();
    drvxExternalIOLib *hostile = lib(priPluginLibs, "tp_hostile");
    drvxExternalIOLib *square = lib(priPluginLibs, "tp_primary");
    ASSERT_TRUE(hostile && square);
    // Taken before any panel is shown; each removal below must bring the notebook back to this
    // number.
    const size_t pages = shellLayout.notebook->GetPageCount();

    // The panel as page 0, titled and selected.
    entityPrimary *first = newPrimary(hostile);
    ASSERT_NE(first, nullptr);
    wxWindow *panel = hostile->panel;
    showPluginPanel(engineInitPtr, panel, "Hostile", true, hostile->getPath());
    EXPECT_EQ(pageOf(panel), 0);
    EXPECT_EQ(shellLayout.notebook->GetPageText(0), "Hostile");
    EXPECT_EQ(shellLayout.notebook->GetSelection(), 0);
    removePropertyPage(0);
    EXPECT_EQ(shellLayout.notebook->GetPageCount(), pages);

    // Hidden by "InitHideElem": not shown, and the element model's taking
    // it off again leaves the page that is there.
    engineInitPtr->hideElements.Add("tp_prim");
    // No element of this library exists yet, so it may have no panel; the other panel then stands
    // in, and the path passed last tells which plug-in is meant.
    showPluginPanel(engineInitPtr, square->panel ? square->panel : panel, "Square", true, square->getPath());
    EXPECT_EQ(shellLayout.notebook->GetPageCount(), pages);
    // Goes through the element model's hook rather than the direct call used above. With no
    // plug-in page shown, it must not take away the "None" page.
    entityHost.removePropertyPage(0);
    EXPECT_EQ(shellLayout.notebook->GetPageCount(), pages);
    EXPECT_EQ(shellLayout.notebook->GetPageText(0), "None");
    engineInitPtr->hideElements.Clear();

    // Refused: the code in the error box, no element, the shared panel intact.
    const size_t elements = projectDataPtr->rootGroup->children.size();
    const size_t boxesBefore = boxes.count();
    setMode("priplugins", "tp_hostile.so", TEST_PLUGIN_MODE_CREATE_FAILS);
    EXPECT_EQ(newPrimary(hostile), nullptr);
    setMode("priplugins", "tp_hostile.so", TEST_PLUGIN_MODE_NORMAL);
    ASSERT_GT(boxes.count(), boxesBefore);
    EXPECT_EQ(boxes.calls().back().caption, "Error");
    EXPECT_EQ(projectDataPtr->rootGroup->children.size(), elements);
    // The panel belongs to the library and first still uses it, so a failed second creation must
    // not destroy or replace it. Showing it again below proves that it still works.
    EXPECT_EQ(hostile->panel, panel);
    EXPECT_EQ(first->panel, panel);
    showPluginPanel(engineInitPtr, panel, "Hostile", false, hostile->getPath());
    EXPECT_EQ(pageOf(panel), 0);
    removePropertyPage(0);

    // The real hatch and Z-shifter fill their panels in the notebook.
    drvxExternalIOLib *zshifter = lib(priPluginLibs, "pexo_pri_zshifter");
    drvxExternalIOLib *realHatch = lib(addPluginLibs, "pexo_add_hatch");
    ASSERT_TRUE(zshifter && realHatch);
    entityPrimary *z = newPrimary(zshifter);
    ASSERT_NE(z, nullptr);
    // The hatch is an attached kind and needs a primary, so a square is made for it to sit on.
    entityPrimary *under = newPrimary(square);
    ASSERT_NE(under, nullptr);
    entityBase *h = createPluginElement(realHatch, under, projectDataPtr, true);
    ASSERT_NE(h, nullptr);
    for (drvxExternalIOLib *real : {zshifter, realHatch}) {
        showPluginPanel(engineInitPtr, real->panel, real->getUiParameters()->name, true, real->getPath());
        EXPECT_EQ(pageOf(real->panel), 0);
        EXPECT_FALSE(real->panel->GetChildren().empty()) << real->getUiParameters()->name;
        // Lets the panel handle its pending events while it is still a page, before it is taken
        // out for the next one.
        skrvtest::drainEvents(100);
        removePropertyPage(0);
    }
}

TEST_F(PluginElementTest, WithoutANotebookThePanelFillsTheHostsElementPanel) {
    // No user interface: the host's panel is the only place.
    auto *frame = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(300, 400));
    auto *host = new wxPanel(frame);
    frame->Show();
    auto *panelA = new wxScrolledWindow(frame);
    auto *panelB = new wxScrolledWindow(frame);
    // customElemPanel and the parking frame are globals shared with the other tests, so their old
    // values are kept and put back at the end.
    void *kept = customElemPanel;
    customElemPanel = host;
    wxFrame *parking = shellLayout.parkingFrame;
    shellLayout.parkingFrame = frame;
    engineInitData init;
    showPluginPanel(&init, panelA, "A", true, "priplugins/a.so");
    EXPECT_EQ(panelA->GetParent(), host);
    ASSERT_NE(host->GetSizer(), nullptr);
    EXPECT_EQ(host->GetSizer()->GetItemCount(), 1u);
    // The next panel takes its place; the first goes to the parking frame.
    showPluginPanel(&init, panelB, "B", true, "priplugins/b.so");
    EXPECT_EQ(panelB->GetParent(), host);
    EXPECT_EQ(panelA->GetParent(), frame);
    EXPECT_EQ(host->GetSizer()->GetItemCount(), 1u);
    EXPECT_EQ(host->GetSizer()->GetItem(size_t(0))->GetWindow(), panelB);
    customElemPanel = kept;
    shellLayout.parkingFrame = parking;
    // The panels are children of frame or host and die with the frame, so the connection is
    // dropped first. Destroy() only schedules the deletion of a top-level window; the drained
    // events carry it out.
    disconnectPluginPanels();
    frame->Destroy();
    skrvtest::drainEvents(100);
}

TEST_F(PluginElementTest, MouseEventsReachThePanelElementsPluginWithTheirFlags) {
    install("mouse", "priplugins");
    install("both_setters", "priplugins");  // no mouse entry
    install("hatch", "addplugins");
    start();
    drvxExternalIOLib *square = lib(priPluginLibs, "tp_mouse");
    drvxExternalIOLib *plain = lib(priPluginLibs, "tp_both_setters");
    drvxExternalIOLib *hatch = lib(addPluginLibs, "tp_hatch");
    entityPrimary *p = newPrimary(square);
    ASSERT_NE(p, nullptr);
    // Works only once the engine has loaded the plug-in, as counters() does not load it itself.
    testPluginCounters *c = counters("priplugins", "tp_mouse.so");
    ASSERT_NE(c, nullptr);

    wxMouseEvent none(wxEVT_MOTION);
    clearPluginPanelElement();
    EXPECT_EQ(forwardCanvasMouseEvent(none, 0, 0, 0, 0, 1), RUVO_OK);  // no panel element
    EXPECT_EQ(c->mouseCalls, 0);

    setPluginPanelElement(p);
    struct row {
        wxEventType type;
        bool leftDown;
        int view;
        uint32_t extra;
        uint32_t flags;
    };
    // The expected flags add up from event, view and extra. Left down (0x2) in view 2 (0x200) with
    // extra 0x40 gives 0x242; a plain motion (0x1) in view 4 (0x100) gives 0x101; view 1 adds
    // nothing. A motion with the left button held is 0x8 instead of 0x1.
    const row rows[] = {
        {wxEVT_LEFT_DOWN, true, 1, 0, 0x2},     {wxEVT_LEFT_UP, false, 1, 0, 0x4},
        {wxEVT_RIGHT_DOWN, false, 1, 0, 0x10},  {wxEVT_RIGHT_UP, false, 1, 0, 0x20},
        {wxEVT_MOTION, false, 1, 0, 0x1},       {wxEVT_MOTION, true, 1, 0, 0x8},
        {wxEVT_MOTION, false, 4, 0, 0x101},     {wxEVT_LEFT_DOWN, true, 2, 0x40, 0x242},
    };
    for (const row &r : rows) {
        wxMouseEvent event(r.type);
        // A mouse event built by hand has no button pressed, so the state is set directly.
        event.m_leftDown = r.leftDown;
        const int calls = c->mouseCalls;
        EXPECT_EQ(forwardCanvasMouseEvent(event, r.extra, 1.0, 2.0, 0.0, r.view), RUVO_OK);
        // One call more than before shows that the flags checked next come from this event and not
        // from an earlier row.
        EXPECT_EQ(c->mouseCalls, calls + 1);
        EXPECT_EQ(c->lastMouseFlags, r.flags) << "event " << r.type << " view " << r.view;
    }

    // 768 is handed on silently; any other answer shows the box and gives 9.
    const size_t boxesBefore = boxes.count();
    setMode("priplugins", "tp_mouse.so", TEST_PLUGIN_MODE_MOUSE_FINISHED);
    EXPECT_EQ(forwardCanvasMouseEvent(none, 0, 0, 0, 0, 1), RUVO_ERROR_ELEMENT_FINISHED);
    EXPECT_EQ(boxes.count(), boxesBefore);
    setMode("priplugins", "tp_mouse.so", TEST_PLUGIN_MODE_MOUSE_FAILS);
    EXPECT_EQ(forwardCanvasMouseEvent(none, 0, 0, 0, 0, 1), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(boxes.count(), boxesBefore + 1);
    setMode("priplugins", "tp_mouse.so", TEST_PLUGIN_MODE_NORMAL);

    // An additional element gives 1 without a call; a plug-in without the
    // entry gives 9 and shows nothing.
    entityBase *a = createPluginElement(hatch, p, projectDataPtr, false);
    ASSERT_NE(a, nullptr);
    setPluginPanelElement(a);
    const int calls = c->mouseCalls;
    EXPECT_EQ(forwardCanvasMouseEvent(none, 0, 0, 0, 0, 1), RUVO_OK);
    EXPECT_EQ(c->mouseCalls, calls);
    entityPrimary *q = newPrimary(plain);
    ASSERT_NE(q, nullptr);
    setPluginPanelElement(q);
    EXPECT_EQ(forwardCanvasMouseEvent(none, 0, 0, 0, 0, 1), RUVO_ERROR_UNDEFINED);
    // Still the one box from the failing mode above.
    EXPECT_EQ(boxes.count(), boxesBefore + 1);
    // A deleted element is no target any more.
    setPluginPanelElement(p);
    // This deletes p while it is the panel element, so the stored target has to be reset by the
    // removal itself. Forwarding then answers as it does when no element was set, and p must not
    // be used after this line.
    projectDataPtr->rootGroup->removeChild(p, true, true);
    EXPECT_EQ(getPluginPanelElement(), nullptr);
    EXPECT_EQ(forwardCanvasMouseEvent(none, 0, 0, 0, 0, 1), RUVO_OK);
    clearPluginPanelElement();
}

}  // namespace
