// The dialog sweep: every window of the designer opened the way a user
// opens it, every page of every notebook in it brought to the front, and
// the toolkit kept quiet. A control laid out below the size it needs, a
// notebook without a best size or a spin button given a negative size makes
// GTK print a CRITICAL or WARNING line on stderr, which is a fault of the
// window even when it looks right. The sweeper below ends every dialog it
// meets from inside its own loop, the fixture runs each step with stderr
// captured and fails it on any such line. The sweep is split by area into
// test programs that share this fixture.
#pragma once
#include <wx/bookctrl.h>
#include <wx/display.h>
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
#include <cctype>
#include <deque>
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
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgdlg.h"
#include "ruvo_textentry.h"
#include "shell/tests/designerWindows.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"
#include "model/shellIds.h"
#include "skrvtest/layout.h"
#include "skrvtest/stderr_capture.h"
#include "skrvtest/wx.h"

namespace dialogsweep {

namespace fs = std::filesystem;

inline std::string utf8(const wxString &text) { return text.utf8_string(); }

// The class a window is of (most of them declare no wxWidgets class info).
inline std::string classOf(const wxWindow *window) {
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(*window).name(), nullptr, nullptr, &status);
    const std::string out = status == 0 && name ? name : typeid(*window).name();
    std::free(name);
    return out;
}

inline std::vector<std::string> gtkComplaints(const std::string &text) {
    return skrvtest::linesContaining(text, {"Gtk-CRITICAL", "Gtk-WARNING", "negative dimensions"});
}

// What the layout rule (skrvtest/layout.h) found in the windows and pages
// swept since the step began, each fault after the name of its window or
// page; the step takes them.
inline std::vector<std::string> &layoutFindings() {
    static std::vector<std::string> findings;
    return findings;
}
// Every spin control is the platform's, which refuses text that is no
// number and marks a limited value; the toolkit's own took letters as 0.
inline void findPlainSpins(wxWindow *window, const std::string &name) {
    for (wxWindow *child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        if (dynamic_cast<wxSpinCtrl *>(child) && !dynamic_cast<ruvoSpinCtrl *>(child))
            layoutFindings().push_back(name + ": a spin control without the number-field rule, named \"" +
                                       utf8(child->GetName()) + "\"");
        findPlainSpins(child, name);
    }
}
// The windows and pages users found cut off, and every window or page the
// rule finds a fault in, pictured once each as the rule checked them (PNG
// files in the folder the fixture names; a faulty one's name begins with
// "fault_").
inline std::string &shotFolder() {
    static std::string folder;
    return folder;
}
inline void pictureCase(wxWindow *window, const std::string &name, bool faulty) {
    static const char *const cases[] = {"DlgLaser", "/ Hatch", "/ Sliced 3D Mesh", "/ Geometry", "/ Other hardware",
                                        "/ Motion axes", "DlgScannerInfo", "/ Menus", "DlgVodododevaExternalIOLib",
                                        "DlgImportIMG"};
    static std::set<std::string> taken;
    if (shotFolder().empty()) return;
    auto fileFor = [&name](const char *prefix) {
        std::string file = name;
        for (char &ch : file)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return shotFolder() + "/" + prefix + file.substr(0, 80) + ".png";
    };
    if (faulty && taken.insert(shotFolder() + "fault " + name).second) {
        skrvtest::saveScreenshot(window, fileFor("fault_"));
        return;
    }
    for (const char *c : cases) {
        if (name.find(c) == std::string::npos) continue;
        // One picture per case and kind of window.
        const std::string key = shotFolder() + c + (name.rfind("element", 0) == 0 ? "" : name);
        if (!taken.insert(key).second) return;
        skrvtest::saveScreenshot(window, fileFor(""));
        return;
    }
}
inline void checkLayout(wxWindow *window, const std::string &name) {
    const size_t before = layoutFindings().size();
    for (const std::string &fault : skrvtest::layoutFaults(window)) layoutFindings().push_back(name + ": " + fault);
    findPlainSpins(window, name);
    pictureCase(window, name, layoutFindings().size() > before);
}

// Brings every page of every notebook under window to the front, the
// notebooks inside a page while that page shows, each page held to the
// layout rule; the names of the pages seen go to pages.
inline void showEveryPage(wxWindow *window, const std::string &path, std::vector<std::string> &pages) {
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
            // A page inserted a moment ago keeps the toolkit's placeholder
            // size until its first allocation, which a loaded machine may
            // hand out late: wait for it (bounded) before judging the page.
            for (int wait = 0; wait < 50 && book->GetPage(i)->GetSize().x <= 20; ++wait) skrvtest::drainEvents(60);
            const std::string name = path + " / " + utf8(book->GetPageText(i));
            pages.push_back(name);
            checkLayout(book->GetPage(i), name);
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

inline subDialog byId(const char *owner, int id) {
    return {owner, [id](wxDialog *d) { return d->FindWindow(id); }};
}

// The first button below window with this label.
inline wxButton *buttonLabelled(wxWindow *window, const wxString &label) {
    for (wxWindow *child : window->GetChildren()) {
        if (auto *button = dynamic_cast<wxButton *>(child))
            if (button->GetLabelText() == label) return button;
        if (wxButton *found = buttonLabelled(child, label)) return found;
    }
    return nullptr;
}

// Brings the pages that hold window to the front, as a user clicks the
// tabs before the button on them.
inline void reveal(wxWindow *window) {
    for (wxWindow *w = window; w && !w->IsTopLevel(); w = w->GetParent())
        if (auto *book = dynamic_cast<wxBookCtrlBase *>(w->GetParent())) {
            const int page = book->FindPage(w);
            if (page >= 0 && page != book->GetSelection()) book->SetSelection(size_t(page));
        }
    skrvtest::drainEvents(50);
}

inline void click(wxButton *button) {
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
        checkLayout(dialog, name);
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
inline std::vector<std::string> importFiles(const fs::path &folder) {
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
    // A mesh named as a modelling program names its exports: longer than
    // the element tree is wide.
    fs::copy_file(fs::path(SKRV_MESH_FIXTURES) / "cube.stl", folder / "3DSMaxExport.STL",
                  fs::copy_options::overwrite_existing);
    files.push_back((folder / "3DSMaxExport.STL").string());
    // Of a photo's size, upright: the image import's preview takes all the
    // room it has (a picture of a few pixels hid how tall the dialog grows).
    wxImage picture(480, 640);
    picture.SetRGB(wxRect(0, 0, 480, 640), 120, 60, 30);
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
inline F gtkFunction(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
inline int closeGtkAboutBoxes() {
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
inline void menuCommands(wxMenu *menu, const std::string &path, std::vector<std::pair<int, std::string>> &out) {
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
        shotFolder() = (base / "shots").string();
        fs::create_directories(base / "shots");
        // The main window over the whole screen, as a user works with it:
        // the panels beside the view get the width the screen gives.
        if (mainWindowPtr) {
            mainWindowPtr->SetSize(wxDisplay(0u).GetClientArea());
            skrvtest::drainEvents(200);
        }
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
        // The message boxes as the user meets them: the generic dialog
        // behind them, swept like every other window and answered by its
        // buttons in the order the step gives (Cancel when it gives none).
        boxes.reset();
        sweeper.answers["ruvoMessageDialog"] = [this](wxDialog *box) {
            asked.push_back(utf8(static_cast<ruvoMessageDialog *>(box)->GetMessage()));
            askedIn.push_back(stepName);
            const int id = replies.empty() ? wxID_CANCEL : replies.front();
            if (!replies.empty()) replies.pop_front();
            if (auto *button = dynamic_cast<wxButton *>(box->FindWindow(id)); button && button->IsShownOnScreen())
                click(button);
            else
                box->EndModal(id);
        };
    }
    void TearDown() override {
        shotFolder().clear();
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        ruvoColourDialogSetTestHook(nullptr);
        ruvoTextEntrySetTestHook(nullptr);
        DesignerWindows::TearDown();
    }

    // Saves answer the question of which parts to write with all of them,
    // as offered.
    void acceptSaveParts() {
        sweeper.answers["DlgSaveProject"] = [](wxDialog *d) {
            if (auto *ok = dynamic_cast<wxButton *>(d->FindWindow(wxID_OK))) click(ok);
        };
    }

    // Runs one step with stderr captured; every GTK complaint it caused is
    // a failure named after the step.
    void step(const std::string &name, const std::function<void()> &act) {
        stepName = name;
        const fs::path file = base / ("stderr_" + std::to_string(steps++) + ".txt");
        std::vector<std::string> lines;
        layoutFindings().clear();
        {
            skrvtest::StderrCapture gtk(file.string());
            act();
            skrvtest::drainEvents(100);
            lines = gtkComplaints(gtk.text());
        }
        std::string all;
        for (const std::string &l : lines) all += "\n  " + l;
        if (!all.empty()) ADD_FAILURE() << name << ": toolkit complaints" << all;
        // The layout rule: a control that cannot be seen whole.
        std::set<std::string> faults(layoutFindings().begin(), layoutFindings().end());
        layoutFindings().clear();
        std::string cut;
        for (const std::string &f : faults) cut += "\n  " + f;
        if (!cut.empty()) ADD_FAILURE() << name << ": controls not wholly visible" << cut;
        std::ofstream(base / "layout_faults.txt", std::ios::app) << cut;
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
            checkLayout(w, title);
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
    std::deque<int> replies;         // the buttons that answer the next message boxes
    std::vector<std::string> asked;  // what the message boxes said
    std::vector<std::string> askedIn;  // in which step
    std::string stepName;              // of the step that runs
    std::vector<std::string> fileAnswers;
    int steps = 0, saves = 0;
};

}  // namespace dialogsweep
