// Every window of the designer opened the way a user opens it, every page
// of every notebook in it brought to the front, and the toolkit kept quiet:
// a control laid out below the size it needs, a notebook without a best
// size or a spin button given a negative size makes GTK print a CRITICAL or
// WARNING line on stderr, which is a fault of the window even when it looks
// right. The windows come from the main window's menus (all of their
// commands, with files for the import filters), from the buttons that open
// the further dialogs, and the element pages from selecting one element of
// every kind in the element tree. Modal dialogs are ended by the sweep
// from inside their own loop, other windows closed, so nothing stays open.
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/toolbar.h>
#include <wx/filedlg.h>
#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/treectrl.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/viewTransform.h"
#include "import/ui/DlgImportBase.h"
#include "markui/pens/DlgPenSettings.h"
#include "markui/pens/DlgPenSettingsIds.h"
#include "settings/admin/hmiUserMgmntPanel.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/project/DlgProjectSettings.h"
#include "model/elements/entityBase.h"
#include "ruvo_colourdlg.h"
#include "ruvo_filedlg.h"
#include "ruvo_textentry.h"
#include "shell/tests/designerWindows.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"
#include "model/shellIds.h"
#include "skrvtest/stderr_capture.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

std::string utf8(const wxString &text) { return text.utf8_string(); }

// The class a window is of (most of them declare no wxWidgets class info).
std::string classOf(const wxWindow *window) {
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(*window).name(), nullptr, nullptr, &status);
    const std::string out = status == 0 && name ? name : typeid(*window).name();
    std::free(name);
    return out;
}

std::vector<std::string> gtkComplaints(const std::string &text) {
    return skrvtest::linesContaining(text, {"Gtk-CRITICAL", "Gtk-WARNING", "negative dimensions"});
}

// Brings every page of every notebook under window to the front, the
// notebooks inside a page while that page shows; the names of the pages
// seen go to pages.
void showEveryPage(wxWindow *window, const std::string &path, std::vector<std::string> &pages) {
    for (wxWindow *child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        auto *book = dynamic_cast<wxBookCtrlBase *>(child);
        if (!book) {
            showEveryPage(child, path, pages);
            continue;
        }
        const int before = book->GetSelection();
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            book->SetSelection(i);
            skrvtest::drainEvents(60);
            const std::string name = path + " / " + utf8(book->GetPageText(i));
            pages.push_back(name);
            showEveryPage(book->GetPage(i), name, pages);
        }
        if (before >= 0 && size_t(before) < book->GetPageCount()) book->SetSelection(before);
    }
}

// Further dialogs that a dialog opens from one of its buttons: the
// dialog's class name and the button (null when the dialog has none).
struct subDialog {
    const char *owner;
    std::function<wxWindow *(wxDialog *)> button;
};

subDialog byId(const char *owner, int id) {
    return {owner, [id](wxDialog *d) { return d->FindWindow(id); }};
}

// The first button below window with this label.
wxButton *buttonLabelled(wxWindow *window, const wxString &label) {
    for (wxWindow *child : window->GetChildren()) {
        if (auto *button = dynamic_cast<wxButton *>(child))
            if (button->GetLabelText() == label) return button;
        if (wxButton *found = buttonLabelled(child, label)) return found;
    }
    return nullptr;
}

// Brings the pages that hold window to the front, as a user clicks the
// tabs before the button on them.
void reveal(wxWindow *window) {
    for (wxWindow *w = window; w && !w->IsTopLevel(); w = w->GetParent())
        if (auto *book = dynamic_cast<wxBookCtrlBase *>(w->GetParent())) {
            const int page = book->FindPage(w);
            if (page >= 0 && page != book->GetSelection()) book->SetSelection(size_t(page));
        }
    skrvtest::drainEvents(50);
}

void click(wxButton *button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Sweeps every dialog that shows while it lives: its pages shown, the
// further dialogs it opens from the listed buttons swept in turn, then
// ended (a modal one from inside its own loop) with the answer the sweep
// gives it, or closed.
class DialogSweeper : public wxEventFilter {
  public:
    ~DialogSweeper() override { stop(); }
    // Sweeps the dialogs shown from now on.
    void start() {
        if (!m_on) wxEvtHandler::AddFilter(this);
        m_on = true;
    }
    void stop() {
        if (m_on) wxEvtHandler::RemoveFilter(this);
        m_on = false;
    }
    int FilterEvent(wxEvent &event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_DESTROY) {
            m_alive.erase(event.GetEventObject());
        } else if (type == wxEVT_INIT_DIALOG) {
            // A progress window ends with its work, not with the sweep.
            auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
            if (dialog && !dynamic_cast<wxGenericProgressDialog *>(dialog) && !dialog->IsBeingDeleted() &&
                m_alive.insert(dialog).second)
                m_queue.push_back(dialog);
        } else if (type == wxEVT_IDLE && !m_queue.empty()) {
            // A dialog is swept once the loop that shows it runs idle (for a
            // modal one its own loop); the one shown last first. Idle rather
            // than a queued call: a progress window's yield can hold queued
            // calls back until their dialog has gone.
            wxDialog *dialog = m_queue.back();
            m_queue.pop_back();
            if (m_alive.count(dialog) && dialog->IsShown()) sweep(dialog);
        }
        return Event_Skip;
    }
    // The dialogs swept so far: title, class and pages.
    std::vector<std::string> seen;
    std::vector<subDialog> subDialogs;
    std::vector<std::string> skipped;  // buttons of further dialogs that were off
    // Import parameter dialogs end with OK, so that their elements come.
    bool acceptImports = false;
    // Answers of a step by the dialog's class, given after its pages and
    // further dialogs were swept; one that does not end the dialog leaves
    // it to the sweep's ending.
    std::map<std::string, std::function<void(wxDialog *)>> answers;

  private:
    bool m_on = false;
    std::set<wxObject *> m_alive;   // dialogs shown and not gone
    std::vector<wxDialog *> m_queue;  // shown, not swept yet
    void sweep(wxDialog *dialog) {
        skrvtest::drainEvents(150);
        const std::string cls = classOf(dialog);
        const std::string name = cls + " \"" + utf8(dialog->GetTitle()) + "\"";
        std::vector<std::string> pages;
        showEveryPage(dialog, name, pages);
        seen.push_back(name);
        for (const std::string &p : pages) seen.push_back(p);
        auto alive = [this, dialog] { return m_alive.count(dialog) != 0; };
        // Shown again later, it is swept again.
        struct forget {
            std::set<wxObject *> &alive;
            wxDialog *dialog;
            ~forget() { alive.erase(dialog); }
        } forgetAtEnd{m_alive, dialog};
        for (const subDialog &s : subDialogs) {
            if (!alive() || cls != s.owner) continue;
            if (auto *button = dynamic_cast<wxButton *>(s.button(dialog))) {
                reveal(button);
                if (!button->IsEnabled() || !button->IsShownOnScreen()) {
                    skipped.push_back(name + ": " + utf8(button->GetLabel()));
                    continue;
                }
                click(button);
                skrvtest::drainEvents(100);
            }
        }
        if (!alive()) return;
        // A dialog the step answers itself; the answer may end it.
        const auto answer = answers.find(cls);
        if (answer != answers.end() && answer->second) {
            const bool modal = dialog->IsModal();
            answer->second(dialog);
            if (!alive() || (modal ? !dialog->IsModal() : !dialog->IsShown())) return;
        }
        const bool accept = acceptImports && dynamic_cast<DlgImportBase *>(dialog);
        if (accept) {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(ok);
        }
        if (!alive()) return;
        // Ended as a user ends it, with its Cancel button where it has one.
        auto *cancel = accept ? nullptr : dynamic_cast<wxButton *>(dialog->FindWindow(wxID_CANCEL));
        if (cancel && cancel->IsEnabled() && cancel->IsShownOnScreen()) {
            const bool modal = dialog->IsModal();
            click(cancel);
            if (!alive() || (modal ? !dialog->IsModal() : !dialog->IsShown())) return;
        }
        if (dialog->IsModal())
            dialog->EndModal(accept ? wxID_OK : wxID_CANCEL);
        else if (dialog->IsShown())
            dialog->Close(true);
    }
};

// Files for the import filters, written into folder; the menu's Import
// takes each by its extension.
std::vector<std::string> importFiles(const fs::path &folder) {
    std::vector<std::string> files;
    auto write = [&](const char *name, const std::string &text) {
        std::ofstream(folder / name) << text;
        files.push_back((folder / name).string());
    };
    write("line.dxf",
          "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n5.0\n31\n0.0\n0\n"
          "ENDSEC\n0\nEOF\n");
    write("square.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" viewBox=\"0 0 20 20\">"
          "<rect x=\"2\" y=\"2\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"black\"/></svg>\n");
    write("path.plt", "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;\n");
    write("points.csv", "0,0\n5,0\n5,5\n");
    files.push_back(std::string(SKRV_MESH_FIXTURES) + "/cube.stl");
    wxImage picture(16, 12);
    picture.SetRGB(wxRect(0, 0, 16, 12), 120, 60, 30);
    picture.SaveFile(wxString((folder / "picture.png").string()), wxBITMAP_TYPE_PNG);
    files.push_back((folder / "picture.png").string());
    return files;
}

// The About box is GTK's own dialog, not a window of wxWidgets: it is found
// among GTK's windows and answered with Close, as its button answers. The
// functions come from the GTK the program runs on. The number of boxes
// closed, -1 without GTK.
struct gtkList {
    void *data;
    gtkList *next, *prev;
};
template <typename F>
F gtkFunction(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
int closeGtkAboutBoxes() {
    const auto toplevels = gtkFunction<gtkList *(*)()>("gtk_window_list_toplevels");
    const auto typeName = gtkFunction<const char *(*)(void *)>("gtk_widget_get_name");
    const auto visible = gtkFunction<int (*)(void *)>("gtk_widget_get_visible");
    const auto respond = gtkFunction<void (*)(void *, int)>("gtk_dialog_response");
    const auto freeList = gtkFunction<void (*)(gtkList *)>("g_list_free");
    if (!toplevels || !typeName || !visible || !respond || !freeList) return -1;
    constexpr int closeResponse = -7;
    int closed = 0;
    gtkList *all = toplevels();
    for (gtkList *l = all; l; l = l->next)
        // A widget without a name of its own is named after its type.
        if (std::string(typeName(l->data)) == "GtkAboutDialog" && visible(l->data)) {
            respond(l->data, closeResponse);
            ++closed;
        }
    freeList(all);
    return closed;
}

// Every command of the menu bar, in menu order, with its label.
void menuCommands(wxMenu *menu, const std::string &path, std::vector<std::pair<int, std::string>> &out) {
    for (wxMenuItem *item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        const std::string label = path + " > " + utf8(item->GetItemLabelText());
        if (wxMenu *sub = item->GetSubMenu())
            menuCommands(sub, label, out);
        else
            out.emplace_back(item->GetId(), label);
    }
}

class DialogSweep : public skrvtest::DesignerWindows {
  protected:
    void SetUp() override {
        DesignerWindows::SetUp();
        // Open dialogs answer the file the step gives (or Cancel), save
        // dialogs a new file in the test's folder, so that the windows
        // that come after the choice come too.
        ruvoFileDialogSetTestHook([this](const ruvoFileDialogCall &call) {
            wxArrayString answer;
            if (!fileAnswers.empty()) {
                answer.Add(wxString::FromUTF8(fileAnswers.front().c_str()));
                fileAnswers.erase(fileAnswers.begin());
            } else if (call.style & wxFD_SAVE) {
                wxString ext = call.wildcard.AfterFirst('|').BeforeFirst('|').BeforeFirst(';').AfterLast('.');
                if (ext.empty() || ext == "*") ext = "out";
                answer.Add(wxString::FromUTF8((base / ("saved_" + std::to_string(saves++))).c_str()) + "." + ext);
            }
            return answer;
        });
        ruvoColourDialogSetTestHook([](const ruvoColourDialogCall &call) { return call.initial; });
        ruvoTextEntrySetTestHook([](const ruvoTextEntryCall &, wxString *) { return false; });
    }
    void TearDown() override {
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        ruvoColourDialogSetTestHook(nullptr);
        ruvoTextEntrySetTestHook(nullptr);
        DesignerWindows::TearDown();
    }

    // Runs one step with stderr captured; every GTK complaint it caused is
    // a failure named after the step.
    void step(const std::string &name, const std::function<void()> &act) {
        const fs::path file = base / ("stderr_" + std::to_string(steps++) + ".txt");
        std::vector<std::string> lines;
        {
            skrvtest::StderrCapture gtk(file.string());
            act();
            skrvtest::drainEvents(100);
            lines = gtkComplaints(gtk.text());
        }
        std::string all, open;
        for (const std::string &l : lines) (knownOpen(name, l) ? open : all) += "\n  " + l;
        if (!all.empty()) ADD_FAILURE() << name << ": toolkit complaints" << all;
        if (!open.empty()) std::cout << name << ": known open toolkit complaints" << open << std::endl;
    }

    // Complaints whose cause is still open: reported, not failed, so that
    // the sweep keeps guarding every other window. The list may only shrink.
    static bool knownOpen(const std::string &step, const std::string &line) {
        // Step name prefix and complaint text; none is open at present.
        static const std::vector<std::pair<std::string, std::string>> open;
        for (const auto &o : open)
            if (step.rfind(o.first, 0) == 0 && line.find(o.second) != std::string::npos) return true;
        return false;
    }

    // Sweeps the windows a step left open beside the main window (frames
    // and dialogs that are not modal), then closes them.
    void sweepNewWindows(const std::set<wxWindow *> &before, const std::string &name) {
        std::vector<wxWindow *> opened;
        for (wxWindow *w : wxTopLevelWindows)
            if (!before.count(w) && w->IsShown() && !w->IsBeingDeleted()) opened.push_back(w);
        for (wxWindow *w : opened) {
            std::vector<std::string> pages;
            const std::string title = name + ": " + classOf(w) + " \"" +
                                      utf8(w->GetLabel()) + "\"";
            showEveryPage(w, title, pages);
            sweeper.seen.push_back(title);
            for (const std::string &p : pages) sweeper.seen.push_back(p);
            // The projector window belongs to the machine settings, which
            // close it again.
            if (classOf(w) == "ProjectionWin") continue;
            w->Close(true);
            skrvtest::drainEvents(100);
        }
    }
    static std::set<wxWindow *> topLevels() {
        std::set<wxWindow *> out;
        for (wxWindow *w : wxTopLevelWindows) out.insert(w);
        return out;
    }

    // The menu command, swept with everything it opens.
    void command(int id, const std::string &name) {
        step(name, [&] {
            const std::set<wxWindow *> before = topLevels();
            menu(id);
            skrvtest::drainEvents(150);
            sweepNewWindows(before, name);
        });
    }

    // An entry of a context menu (a view's or the element tree's), offered
    // for the selection and chosen: the menu's command reaches the window
    // that showed it, as the menu delivers it.
    void contextCommand(wxWindow *owner, wxMenu *built, int id, const std::string &name) {
        std::unique_ptr<wxMenu> menu(built);
        step(name, [&] {
            wxMenuItem *item = menu->FindItem(id);
            ASSERT_NE(item, nullptr) << name;
            ASSERT_TRUE(item->IsEnabled()) << name << " is not offered";
            const std::set<wxWindow *> before = topLevels();
            wxCommandEvent event(wxEVT_MENU, id);
            event.SetEventObject(owner);
            owner->ProcessWindowEvent(event);
            skrvtest::drainEvents(150);
            sweepNewWindows(before, name);
        });
    }
    // A click on the tool of a tool bar of the main window; a check tool
    // is checked or unchecked by it.
    void tool(int id, const std::string &name, bool checked = true) {
        wxToolBar *bar = nullptr;
        for (wxToolBar *b : {shellLayout.mainToolbar, shellLayout.editToolbar})
            if (b && b->FindById(id)) bar = b;
        if (!bar && shellLayout.frame)
            for (wxWindow *c : shellLayout.frame->GetChildren())
                if (auto *b = dynamic_cast<wxToolBar *>(c); b && b->FindById(id)) bar = b;
        ASSERT_NE(bar, nullptr) << name << ": no tool bar holds the tool";
        ASSERT_TRUE(bar->GetToolEnabled(id)) << name << ": the tool is off";
        step(name, [&] {
            const std::set<wxWindow *> before = topLevels();
            const wxToolBarToolBase *button = bar->FindById(id);
            if (button->CanBeToggled()) bar->ToggleTool(id, checked);
            wxCommandEvent event(wxEVT_TOOL, id);
            event.SetEventObject(bar);
            event.SetInt(button->CanBeToggled() ? checked : 0);
            bar->ProcessWindowEvent(event);
            skrvtest::drainEvents(150);
            sweepNewWindows(before, name);
        });
    }
    entityBase *firstOfType(int type) const {
        for (entityBase *c : project->rootGroup->children)
            if (c->type == type) return c;
        return nullptr;
    }

    unsigned create(const char *kind, unsigned parent) {
        unsigned uid = 0;
        EXPECT_EQ(skrv_create_element(&uid, kind, int(parent), nullptr), 1) << kind;
        return uid;
    }

    DialogSweeper sweeper;
    std::vector<std::string> fileAnswers;
    int steps = 0, saves = 0;
};

TEST_F(DialogSweep, EveryWindowAndPageOpensWithoutToolkitComplaints) {
    sweeper.start();
    auto projectButton = [](wxButton *DlgProjectSettings::*member) {
        return subDialog{"DlgProjectSettings",
                         [member](wxDialog *d) -> wxWindow * { return static_cast<DlgProjectSettings *>(d)->*member; }};
    };
    sweeper.subDialogs = {byId("DlgPenSettings", ID_PEN_WIZARD), byId("DlgPenSettings", ID_PEN_AUTO_DELAYS),
                          projectButton(&DlgProjectSettings::scannerConfigure),
                          projectButton(&DlgProjectSettings::laserConfigure),
                          projectButton(&DlgProjectSettings::zShifterConfigure),
                          projectButton(&DlgProjectSettings::videoConfigure),
                          // A scanner's configuration: its working area.
                          subDialog{"DlgVodododevaExternalIOLib",
                                    [](wxDialog *d) -> wxWindow * { return buttonLabelled(d, "..."); }},
                          // The machine's users while their management is
                          // on: the password of the first.
                          subDialog{"DlgMachineSettings", [](wxDialog *d) -> wxWindow * {
                                        auto *machine = static_cast<DlgMachineSettings *>(d);
                                        hmiUserMgmntPanel *users = machine->userPanel;
                                        if (!users) return nullptr;
                                        reveal(users);
                                        wxCheckBox *on = machine->userManagement;
                                        if (!on->GetValue() && on->IsEnabled()) {
                                            on->SetValue(true);
                                            wxCommandEvent checked(wxEVT_CHECKBOX, on->GetId());
                                            checked.SetEventObject(on);
                                            checked.SetInt(1);
                                            on->ProcessWindowEvent(checked);
                                            skrvtest::drainEvents(50);
                                        }
                                        wxListBox *list = users->getList();
                                        if (list->IsEmpty()) {
                                            if (wxButton *add = buttonLabelled(users, "Add new user")) click(add);
                                            skrvtest::drainEvents(50);
                                        }
                                        if (list->IsEmpty()) return nullptr;
                                        list->SetSelection(0);
                                        wxCommandEvent chosen(wxEVT_LISTBOX, list->GetId());
                                        chosen.SetEventObject(list);
                                        chosen.SetInt(0);
                                        list->ProcessWindowEvent(chosen);
                                        skrvtest::drainEvents(50);
                                        return buttonLabelled(users, "Set password");
                                    }}};

    // Elements of every kind: the primaries, what hangs below a closed
    // shape, the imported drawings, pictures and meshes, and the groups the
    // Edit menu makes.
    step("elements", [&] {
        for (const char *kind : {"PriBarcode", "PriBezier", "PriCircle", "PriDelay", "PriDot", "PriExtTrig",
                                 "PriLaserOut", "PriLaserIn", "PriLine", "PriMotion", "PriPolygon",
                                 "PriSpiral", "PriText", "PriTriangle", "PriZShifter", "PriEmpty"})
            create(kind, 0);
        unsigned square = 0;
        ASSERT_EQ(skrv_create_element(&square, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000,
                                      nullptr),
                  1);
        for (const char *kind : {"AddHatch", "PostCurve", "PostSine", "InSerial"}) create(kind, square);
        skrvtest::drainEvents(100);
    });
    sweeper.acceptImports = true;
    for (const std::string &file : importFiles(base)) {
        fileAnswers = {file};
        command(ID_MAINWIN_IMPORT, "import " + fs::path(file).filename().string());
    }
    sweeper.acceptImports = false;
    fileAnswers.clear();

    // The groups of the Edit menu, each from a fresh pair of shapes.
    for (int id : {ID_MAINWIN_GROUP, ID_MAINWIN_GROUP_SPLIT, ID_MAINWIN_GROUP_ROT_SPLIT, ID_MAINWIN_GROUP_MOVE}) {
        unsigned a = 0, b = 0;
        ASSERT_EQ(skrv_create_element(&a, "PriRectangle", 0, "X", 0, "Y", 0, "X", 2000, "Y", 2000, nullptr), 1);
        ASSERT_EQ(skrv_create_element(&b, "PriCircle", 0, "X", 8000, "Y", 0, "Radius", 1000, nullptr), 1);
        switcherPtr->selectElement(nullptr, true, false);
        for (unsigned uid : {a, b}) switcherPtr->selectElement(project->rootGroup->findByUid(uid, false), true, false);
        skrvtest::drainEvents(50);
        command(id, "group " + std::to_string(id));
    }

    // The element pages: every element selected in the tree, as a click
    // selects it, and every page the notebook then holds shown.
    EntityPanel *tree = shellLayout.entityPanel;
    ASSERT_NE(tree, nullptr);
    std::vector<wxTreeItemId> items;
    std::function<void(const wxTreeItemId &)> collect = [&](const wxTreeItemId &parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie)) {
            items.push_back(i);
            collect(i);
        }
    };
    collect(tree->GetRootItem());
    EXPECT_GE(items.size(), 30u);
    std::set<std::string> kinds;
    for (const wxTreeItemId &item : items) {
        const std::string label = utf8(tree->GetItemText(item));
        step("element " + label, [&] {
            tree->unselectAll();
            tree->selectItem(item, true);
            skrvtest::drainEvents(100);
            std::vector<std::string> pages;
            showEveryPage(shellLayout.notebook->GetParent(), "element " + label, pages);
            for (const std::string &p : pages) kinds.insert(p.substr(p.find(" / ")));
        });
    }
    for (const std::string &k : kinds) sweeper.seen.push_back("element page" + k);
    tree->unselectAll();

    // Every command of every menu, but the ones that leave the program or
    // start another, the ones that throw the project away, and the About
    // box, which is GTK's own (swept below).
    static const std::set<int> leaves = {ID_MAINWIN_EXIT, ID_MAINWIN_FIRMWARE_TOOL, ID_MAINWIN_NEW, ID_MAINWIN_OPEN,
                                         ID_MAINWIN_ABOUT};
    std::vector<std::pair<int, std::string>> commands;
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) menuCommands(bar->GetMenu(m), utf8(bar->GetMenuLabelText(m)), commands);
    EXPECT_GE(commands.size(), 60u);
    for (const auto &c : commands) {
        if (leaves.count(c.first) || (c.first >= ID_MAINWIN_RECENT_FIRST && c.first <= ID_MAINWIN_RECENT_LAST) ||
            (c.first >= ID_MAINWIN_CUSTOM_PROGRAM_FIRST && c.first <= ID_MAINWIN_CUSTOM_PROGRAM_LAST))
            continue;
        // The Edit commands work on a selection: one shape is selected.
        switcherPtr->selectElement(nullptr, true, false);
        if (!project->rootGroup->children.empty())
            switcherPtr->selectElement(project->rootGroup->children.front(), true, false);
        command(c.first, c.second);
    }

    // The windows a user opens from the context menus of a view and of
    // the element tree, from the tool bars, and from the Vision menu while
    // the camera runs, each through the command its menu or tool gives.
    DrawCanvas *canvas = switcherPtr->getDrawCanvas();
    ASSERT_NE(canvas, nullptr);
    auto inTree = [&](entityBase *element) {
        tree->unselectAll();
        tree->selectItem(element->treeItem, true);
        skrvtest::drainEvents(50);
    };
    entityBase *group = firstOfType(ENTITY_TYPE_GROUP);
    ASSERT_NE(group, nullptr);
    inTree(group);
    contextCommand(canvas, canvas->buildContextMenu(false), ID_MAINWIN_RESORT, "view menu > Resort elements");
    // Two shapes chosen in the tree, as Ctrl+click adds the second.
    tree->unselectAll();
    int shapes = 0;
    for (entityBase *e : project->rootGroup->children)
        if (e->type == ENTITY_TYPE_PRIMARY && shapes < 2) {
            tree->selectItem(e->treeItem, true);
            ++shapes;
        }
    ASSERT_EQ(shapes, 2);
    skrvtest::drainEvents(50);
    contextCommand(tree, tree->buildContextMenu(), EntityPanel::TREE_AUTO_ARRANGE, "tree menu > Auto-arrange");
    entityBase *slices = firstOfType(ENTITY_TYPE_SLICE_GROUP);
    ASSERT_NE(slices, nullptr) << "the mesh import made no slice group";
    inTree(slices);
    contextCommand(tree, tree->buildContextMenu(), EntityPanel::TREE_AUTO_ARRANGE,
                   "tree menu > Auto-arrange (slice group)");
    // A point's coordinates: a new square chosen, the point-drag tool on,
    // the pointer over the square's first corner, "Edit Coordinates" from
    // the view's menu.
    unsigned squareUid = 0;
    ASSERT_EQ(skrv_create_element(&squareUid, "PriRectangle", 0, "X", 0, "Y", 0, "X", 2000, "Y", 2000, nullptr), 1);
    skrvtest::drainEvents(50);
    entityBase *square = project->rootGroup->findByUid(squareUid, false);
    ASSERT_NE(square, nullptr);
    inTree(square);
    tool(TOOLBAR_CMD_POINT_DRAG, "tool > Point drag on");
    {
        ASSERT_TRUE(square->output && square->pointCount > 0);
        const viewTransform &t = canvas->getTransform();
        const int H = canvas->GetClientSize().y;
        skrvtest::sendMouse(canvas, wxEVT_MOTION, t.worldToScreenX(square->output[0].x),
                            H - t.worldToScreenY(square->output[0].y), false);
        skrvtest::drainEvents(50);
    }
    contextCommand(canvas, canvas->buildContextMenu(false), CANVAS_MENU_EDIT_COORDINATES,
                   "view menu > Edit Coordinates");
    tool(TOOLBAR_CMD_POINT_DRAG, "tool > Point drag off", false);

    // An element tool with the slice group selected: placed into the slice
    // group (Yes), the slices it goes to are asked.
    int commandTool = 0;
    ASSERT_NE(priPluginLibs, nullptr);
    for (drvxExternalIOLib *lib : priPluginLibs->libs)
        if (lib && lib->isCommandElement() && lib->getToolId() > 0) {
            commandTool = lib->getToolId();
            break;
        }
    ASSERT_NE(commandTool, 0) << "no element plug-in that is a command";
    step("select slice group", [&] { inTree(slices); skrvtest::drainEvents(150); });
    boxes->pushAnswer(wxYES);
    tool(commandTool, "element tool into the slice group");
    // The camera windows with the camera's picture in the top view.
    ASSERT_NE(startVideoItem, nullptr);
    startVideoItem->Check(true);
    menu(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000)) << "no camera picture";
    for (int id : {ID_MAINWIN_CALIB_CAMERA, ID_MAINWIN_CROP_CAMERA, ID_MAINWIN_TEACH_FIDU})
        command(id, "Vision " + std::to_string(id) + " with the camera running");
    startVideoItem->Check(false);
    menu(ID_MAINWIN_START_VIDEO);
    skrvtest::drainEvents(100);
    // The projector and the user management, switched on in the machine
    // settings (checked, Apply): the projector's adjustment window from the
    // menu, the login from its tool, a user's password in the machine
    // settings; then both switched off again.
    auto machine = [&](bool projectorOn, bool usersOn, const std::string &name) {
        sweeper.answers["DlgMachineSettings"] = [=](wxDialog *d) {
            auto *settings = static_cast<DlgMachineSettings *>(d);
            for (auto [box, on] : {std::pair{settings->previewProjector, projectorOn},
                                   std::pair{settings->userManagement, usersOn}}) {
                reveal(box);
                box->SetValue(on);
                wxCommandEvent checked(wxEVT_CHECKBOX, box->GetId());
                checked.SetEventObject(box);
                checked.SetInt(on);
                box->ProcessWindowEvent(checked);
            }
            if (auto *apply = dynamic_cast<wxButton *>(d->FindWindow(wxID_APPLY))) click(apply);
        };
        command(ID_MAINWIN_MACHINE_SETTINGS, name);
        sweeper.answers.erase("DlgMachineSettings");
    };
    machine(true, false, "projector on");
    EXPECT_NE(switcherPtr->getProjectorWindow(), nullptr) << "no projector window";
    command(ID_MAINWIN_ADJUST_PROJECTOR, "Adjust projector");
    // The user management stays as it was after the users page was tried
    // and cancelled, so the settings still open for everyone.
    machine(false, true, "projector off, users on");
    EXPECT_EQ(switcherPtr->getProjectorWindow(), nullptr);
    tool(TOOL_USER_LOGIN, "tool > User login");

    // The About box, shown and closed.
    step("Help > About", [&] {
        menu(ID_MAINWIN_ABOUT);
        skrvtest::drainEvents(150);
        EXPECT_EQ(closeGtkAboutBoxes(), 1) << "no About box showed";
        skrvtest::drainEvents(50);
        EXPECT_EQ(closeGtkAboutBoxes(), 0) << "the About box stayed";
    });
    sweeper.seen.push_back("About box (GTK)");

    // What was swept, for the record of the run.
    std::ofstream list(base / "swept.txt");
    for (const std::string &s : sweeper.seen) list << s << "\n";
    for (const std::string &s : sweeper.skipped) list << "not opened (button off): " << s << "\n";
    std::set<std::string> dialogs;
    for (const std::string &s : sweeper.seen)
        if (s.find(" / ") == std::string::npos) dialogs.insert(s.substr(0, s.find(' ')));
    for (const char *expected : {"DlgProjectSettings", "DlgPenSettings", "DlgPenParamWizard", "DlgMachineSettings",
                                 "DlgImportDXF", "DlgImportSVG", "DlgImportHPGL", "DlgImportCSV", "DlgImportIMG",
                                 "DlgImportSliceable", "DlgMark", "DlgLaser", "DlgReduceParams",
                                 "DlgAutoResortParams", "DlgAutoArrangeParams", "DlgRange", "DlgLoginUser",
                                 "DlgCameraCalib", "DlgCameraCrop", "DlgFiducialDef", "DlgWorkingArea",
                                 "ChangePwdDlg", "DlgProjection", "DlgPointCoordinate"})
        EXPECT_TRUE(dialogs.count(expected)) << expected << " was not swept";
}

}  // namespace
