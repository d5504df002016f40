// The project settings dialog as the designer's Settings menu opens it,
// shrunk to the smallest size it allows: every control of every page must
// be on the page's visible area or within what the page scrolls to, never
// under the OK/Cancel row, and GTK must not complain about gadgets laid out
// with negative sizes.
#include <wx/display.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <functional>


#include "settings/project/tests/projectSettingsFixture.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "skrvtest/stderr_capture.h"

namespace {

// Runs checks on the project settings dialog once its modal loop runs, then
// cancels it.
class SettingsDialogScript : public wxEventFilter {
  public:
    explicit SettingsDialogScript(std::function<void(DlgProjectSettings *)> checks) : checks(std::move(checks)) {
        wxEvtHandler::AddFilter(this);
    }
    ~SettingsDialogScript() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<DlgProjectSettings *>(event.GetEventObject());
        if (!dialog) return Event_Skip;
        ++shown;
        dialog->CallAfter([this, dialog] {
            skrvtest::drainEvents(300);
            checks(dialog);
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            cancel.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(cancel);
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        return Event_Skip;
    }
    int shown = 0;

  private:
    std::function<void(DlgProjectSettings *)> checks;
};

std::string describe(wxWindow *w) {
    std::string label = w->GetLabel().utf8_string();
    if (label.size() > 40) label.resize(40);
    return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " \"" + label + "\"";
}

// Every shown control under page, in the page's scrolled (virtual)
// coordinates.
void controlsOf(wxWindow *window, std::vector<wxWindow *> &out) {
    for (wxWindow *child : window->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        out.push_back(child);
        controlsOf(child, out);
    }
}

class ProjectSettingsLayout : public ProjectSettingsDialog {};

TEST_F(ProjectSettingsLayout, EveryPageShowsOrScrollsToAllItsControlsAtTheSmallestSize) {
    setHead(0, "sim_scanner", "");
    writeTextField(project->settings.laserControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_laser");
    std::vector<std::string> faults;
    skrvtest::StderrCapture gtk((home / "stderr.txt").string());
    SettingsDialogScript script([&](DlgProjectSettings *d) {
        ASSERT_NE(d->book, nullptr);
        ASSERT_EQ(d->pages.size(), 8u);
        // Without a minimum of its own the dialog goes as small as its
        // sizer's fitted size.
        wxSize smallest = d->GetMinSize();
        if (smallest.x <= 0 || smallest.y <= 0) smallest = d->GetBestSize();
        d->SetSize(smallest);
        skrvtest::drainEvents(300);
        const wxRect screen = wxDisplay(0u).GetClientArea();
        EXPECT_LE(d->GetSize().y, screen.height) << "the smallest dialog is higher than the display";
        wxWindow *ok = d->FindWindow(wxID_OK);
        ASSERT_NE(ok, nullptr);
        const wxRect buttons = ok->GetScreenRect();
        for (size_t i = 0; i < d->pages.size(); ++i) {
            d->book->SetSelection(i);
            skrvtest::drainEvents(200);
            wxScrolledWindow *page = d->pages[i];
            const std::string tab = d->book->GetPageText(i).utf8_string();
            const wxRect visible = page->GetScreenRect();
            if (visible.GetBottom() >= buttons.GetTop())
                faults.push_back(tab + ": the page reaches under the button row");
            const wxSize client = page->GetClientSize();
            const wxSize virt = page->GetVirtualSize();
            int rateX = 0, rateY = 0;
            page->GetScrollPixelsPerUnit(&rateX, &rateY);
            // What the page can bring into view: its client area, or its
            // virtual area in a direction it scrolls.
            const int reachX = rateX > 0 ? std::max(virt.x, client.x) : client.x;
            const int reachY = rateY > 0 ? std::max(virt.y, client.y) : client.y;
            std::vector<wxWindow *> controls;
            controlsOf(page, controls);
            EXPECT_FALSE(controls.empty()) << tab;
            const wxPoint start = page->CalcUnscrolledPosition(wxPoint(0, 0));
            for (wxWindow *c : controls) {
                const wxPoint at = page->ScreenToClient(c->GetScreenPosition()) + start;
                const wxRect r(at, c->GetSize());
                if (r.x < 0 || r.y < 0 || r.GetRight() >= reachX || r.GetBottom() >= reachY)
                    faults.push_back(tab + ": " + describe(c) + " at " + std::to_string(r.x) + "," +
                                     std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                                     std::to_string(r.height) + " lies beyond the page's " +
                                     std::to_string(reachX) + "x" + std::to_string(reachY));
            }
        }
        d->book->SetSelection(5);
        skrvtest::drainEvents(200);
        EXPECT_TRUE(skrvtest::saveScreenshot(d, (home / "other_hardware_smallest.png").string()));
    });
    wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_PROJECT_SETTINGS);
    mainWindowPtr->GetEventHandler()->ProcessEvent(menu);
    skrvtest::drainEvents(100);
    EXPECT_EQ(script.shown, 1) << "the Settings menu opened no project settings dialog";
    for (const std::string &fault : faults) ADD_FAILURE() << fault;
    for (const std::string &line :
         skrvtest::linesContaining(gtk.text(), {"Gtk-CRITICAL", "Gtk-WARNING", "negative dimensions"}))
        ADD_FAILURE() << line;
}

}  // namespace
