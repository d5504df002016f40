// "Show State" as the user reaches it: the Process menu of the designer's
// main window, inside the engine started in this test's own wxWidgets
// application with the default-settings project, whose scanner card is the
// simulated one. The window must come up whole (its title, its page at its
// best size), show what the simulated card reports, before and after a mark,
// and keep the toolkit quiet: a notebook squeezed below what its tabs need
// makes GTK complain on stderr.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "markui/info/DlgScannerInfo.h"
#include "model/projectData.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/stderr_capture.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> gtkComplaints(const std::string &text) {
    return skrvtest::linesContaining(text, {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL"});
}

std::string s(const wxString &text) { return std::string(text.utf8_str()); }

std::vector<std::string> textsOf(wxWindow *page) {
    std::vector<std::string> out;
    if (!page) return out;
    for (wxWindow *child : page->GetChildren())
        if (auto *t = dynamic_cast<wxStaticText *>(child)) out.push_back(s(t->GetLabel()));
    return out;
}

bool shows(wxWindow *page, const std::string &text) {
    for (const std::string &t : textsOf(page))
        if (t == text) return true;
    return false;
}

// The layout rule the screenshot is held to: every shown control of the
// window lies wholly inside the window's client area and inside the visible
// part of its page, and no two controls of one parent overlap. Rectangles
// in the window's client coordinates. The faults found, one a line.
std::vector<std::string> layoutFaults(wxWindow *window) {
    std::vector<std::string> faults;
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    auto rectOf = [window](wxWindow *w) {
        return wxRect(window->ScreenToClient(w->GetScreenPosition()), w->GetSize());
    };
    std::vector<wxWindow *> parents{window};
    for (size_t p = 0; p < parents.size(); ++p) {
        std::vector<wxWindow *> shown;
        for (wxWindow *child : parents[p]->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            // An empty text (a description not written) shows nothing.
            if (child->GetSize().x <= 0 || child->GetSize().y <= 0) continue;
            shown.push_back(child);
            parents.push_back(child);
        }
        const wxRect area = parents[p] == window ? client : rectOf(parents[p]).Intersect(client);
        for (size_t i = 0; i < shown.size(); ++i) {
            const wxRect r = rectOf(shown[i]);
            const std::string name = s(shown[i]->GetClassInfo()->GetClassName()) + " \"" + s(shown[i]->GetLabel()) +
                                     "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                                     std::to_string(r.width) + "x" + std::to_string(r.height);
            if (!area.Contains(r)) faults.push_back(name + " is not wholly visible");
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const wxRect other = rectOf(shown[j]);
                if (r.Intersects(other) && !r.Intersect(other).IsEmpty())
                    faults.push_back(name + " overlaps " + s(shown[j]->GetClassInfo()->GetClassName()) + " \"" +
                                     s(shown[j]->GetLabel()) + "\"");
            }
        }
    }
    return faults;
}

class ShowStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("show_state")) / name;
        fs::remove_all(base);
        fs::create_directories(base / "home");
        fs::create_directories(base / "sim");
        setenv("HOME", (base / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base / "home").c_str(), 1);
        setenv("SKRV_SIM_DIR", (base / "sim").c_str(), 1);
    }
    void start(const char *scannerReports) {
        if (scannerReports) setenv("SKRV_SIM_CONFIG_SCANNER", scannerReports, 1);
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "wxApp", wxTheApp, "InitPostDefault", 1, NULL), 1);
        project = projectDataPtr;
        ASSERT_NE(project, nullptr);
        ASSERT_NE(mainWindowPtr, nullptr);
    }
    void TearDown() override {
        skrvtest::drainEvents(50);
        if (project) skrv_exit_if();
        unsetenv("SKRV_SIM_DIR");
        unsetenv("SKRV_SIM_CONFIG_SCANNER");
    }
    // The Process menu's "Show State", as the main window hands it on.
    static void showState() {
        wxCommandEvent event(wxEVT_MENU, ID_MAINWIN_PROC_SCANNER_STATE);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
    }
    static void markOnce() {
        wxCommandEvent event(wxEVT_MENU, ID_MAINWIN_PROC_MARKSILENT);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
        skrvtest::drainEvents(200);
    }
    size_t scannerBlocks() const {
        size_t n = 0;
        std::ifstream log(base / "sim" / "sim_log.jsonl");
        for (std::string line; std::getline(log, line);)
            n += line.find("\"dev\":\"scanner\"") != std::string::npos &&
                 line.find("\"ev\":\"block\"") != std::string::npos;
        return n;
    }
    // The open window holds its notebook's and its page's best size.
    static void expectWhole(DlgScannerInfo *d, wxScrolledWindow *page) {
        const wxSize need = page->GetSizer()->GetMinSize();
        const wxSize have = page->GetClientSize();
        // Rows wider than the window may be (430 pixels) scroll sideways.
        int rateX = 0, rateY = 0;
        page->GetScrollPixelsPerUnit(&rateX, &rateY);
        if (have.x < need.x) {
            EXPECT_GE(d->GetSize().x, SCANNERINFO_MAX_WIDTH) << "the page is narrower than its rows";
            EXPECT_GT(rateX, 0);
            EXPECT_GE(page->GetVirtualSize().x, need.x) << "the page cannot scroll to its rows";
        }
        EXPECT_GE(have.y, need.y) << "the page is lower than its rows";
        wxNotebook *book = dynamic_cast<wxNotebook *>(page->GetParent());
        ASSERT_NE(book, nullptr);
        EXPECT_GE(book->GetSize().y, book->GetBestSize().y);
        int tabs = 0;
        for (size_t i = 0; i < book->GetPageCount(); ++i) tabs += book->GetTextExtent(book->GetPageText(i)).x + 16;
        EXPECT_GE(book->GetSize().x, tabs) << "the tabs are cut";
        const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
        const wxRect r = d->GetScreenRect();
        EXPECT_TRUE(screen.Contains(r)) << "the window lies off the screen: " << r.x << "," << r.y << " " << r.width
                                        << "x" << r.height;
    }

    // The window refits once the card's values are laid out (on a busy
    // machine that comes after the values show); then it must be whole.
    void expectWholeOnceRefitted(DlgScannerInfo *d, wxScrolledWindow *page) {
        skrvtest::waitFor([&] { return page->GetClientSize().y >= page->GetSizer()->GetMinSize().y; }, 30000);
        skrvtest::drainEvents(100);
        expectWhole(d, page);
    }
    // A picture of the window under the test's folder, and the layout rule
    // held against it.
    void expectPictureWithoutFaults(DlgScannerInfo *d, const char *name) {
        const std::string shot = (base / name).string();
        EXPECT_TRUE(skrvtest::saveScreenshot(d, shot)) << shot;
        for (const std::string &fault : layoutFaults(d)) ADD_FAILURE() << "in " << shot << ": " << fault;
    }
    // Show State again closes the window; GTK must not have complained
    // while it was open.
    static void closeWithoutComplaints(skrvtest::StderrCapture &gtk) {
        showState();
        skrvtest::drainEvents(100);
        for (const std::string &line : gtkComplaints(gtk.text())) ADD_FAILURE() << line;
    }

    fs::path base;
    projectData *project = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(ShowStateTest, OpensWholeWithItsTitleAndShowsTheSimulatedCardBeforeAndAfterAMark) {
    start("galvotemp=412,398,0;optime=7322,0,0;serialno=4711,0,0;cardtype=Simulated scanner card;headtype=SIM-10;"
          "stateword=0x0FFFFF");
    skrvtest::StderrCapture gtk((base / "stderr.txt").string());
    showState();
    DlgScannerInfo *d = scannerInfoDialog;
    ASSERT_NE(d, nullptr) << "Show State opened no window";
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(s(d->GetTitle()), "Scanner Info");
    wxScrolledWindow *page = d->headPage(0);
    ASSERT_NE(page, nullptr) << "the simulated card of head 1 has no page";
    ASSERT_TRUE(skrvtest::waitFor([&] { return shows(page, "Simulated scanner card"); }, 30000))
        << "the card's state reply is not shown";
    skrvtest::drainEvents(300);
    for (const char *text : {"Temperature Galvo X:", "41.2 C", "39.8 C", "2:02:02", "4711", "SIM-10", "Head OK"})
        EXPECT_TRUE(shows(page, text)) << text;
    expectWholeOnceRefitted(d, page);
    expectPictureWithoutFaults(d, "show_state.png");

    // A mark into the simulated card; the window keeps its values, and a
    // new request (Show State twice) shows them again after the run.
    const size_t before = scannerBlocks();
    markOnce();
    ASSERT_TRUE(skrvtest::waitFor([&] { return scannerBlocks() > before; }, 30000)) << "no run reached the card";
    skrvtest::drainEvents(300);
    if (scannerInfoDialog == d) {
        EXPECT_TRUE(shows(page, "Simulated scanner card"));
        showState();  // closes it
    }
    ASSERT_EQ(scannerInfoDialog, nullptr);
    showState();
    d = scannerInfoDialog;
    ASSERT_NE(d, nullptr);
    page = d->headPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(skrvtest::waitFor([&] { return shows(page, "Simulated scanner card"); }, 30000));
    skrvtest::drainEvents(300);
    EXPECT_TRUE(shows(page, "41.2 C"));
    expectWholeOnceRefitted(d, page);
    for (const std::string &fault : layoutFaults(d)) ADD_FAILURE() << "after the mark: " << fault;
    closeWithoutComplaints(gtk);
}

// A fresh start: the simulated card of the default-settings project answers
// with a healthy head's values (it answered zeros, so the window said only
// that the card reports no state values).
TEST_F(ShowStateTest, AFreshStartShowsTheSimulatedCardsValues) {
    start(nullptr);
    skrvtest::StderrCapture gtk((base / "stderr.txt").string());
    showState();
    DlgScannerInfo *d = scannerInfoDialog;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s(d->GetTitle()), "Scanner Info");
    wxScrolledWindow *page = d->headPage(0);
    ASSERT_NE(page, nullptr);
    skrvtest::waitFor([&] { return shows(page, "Simulated scanner card"); }, 30000);
    skrvtest::drainEvents(300);
    for (const char *text : {"Simulated scanner card", "SIM-2D-10", "1.4.2", "41.2 C", "40.5 C", "35.6 C", "210457",
                             "110230", "10.00 mm", "1064.00 nm", "1014:40:00", "Power state", "S15"})
        EXPECT_TRUE(shows(page, text)) << text;
    EXPECT_FALSE(shows(page, "The card reports no state values."));
    expectWholeOnceRefitted(d, page);
    expectPictureWithoutFaults(d, "show_state_fresh.png");
    closeWithoutComplaints(gtk);
}

// A card that reports nothing worth a row (every value of its reply set to 0
// or empty): the window still opens at a size that shows its tab, its title
// and its OK button, without complaints.
TEST_F(ShowStateTest, ACardWithNothingToReportStillOpensWhole) {
    start("galvotemp=0;boardtemp=0;serialno=0;articleno=0;optime=0;aperture=0;wavelength=0;cardtype=;headtype=;"
          "cardversion=;stateword=0");
    skrvtest::StderrCapture gtk((base / "stderr.txt").string());
    showState();
    DlgScannerInfo *d = scannerInfoDialog;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s(d->GetTitle()), "Scanner Info");
    wxScrolledWindow *page = d->headPage(0);
    ASSERT_NE(page, nullptr);
    skrvtest::drainEvents(800);
    expectWholeOnceRefitted(d, page);
    EXPECT_TRUE(shows(page, "The card reports no state values."));
    expectPictureWithoutFaults(d, "show_state_quiet.png");
    closeWithoutComplaints(gtk);
}

}  // namespace
