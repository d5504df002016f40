/*
 * Checks the window-test helpers against a live wxWidgets application: draining runs queued calls
 * and idle work, waiting ends on a condition or a time-out, and a screenshot holds the right
 * pixels. The event loop turns only while a helper drains events, so a test that queues or changes
 * something must let one run before it checks the outcome.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <chrono>
#include <thread>

#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

using Clock = std::chrono::steady_clock;

static long elapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(WxHarness, TestsRunInTheGuiThreadWithAMainLoop) {
    ASSERT_NE(wxTheApp, nullptr);
    EXPECT_TRUE(wxThread::IsMain());
    EXPECT_TRUE(wxApp::IsMainLoopRunning());
}

TEST(WxHarness, DrainRunsQueuedCallsAndStaysBounded) {
    bool ran = false;
    wxTheApp->CallAfter([&ran] { ran = true; });
    skrvtest::drainEvents(200);
    EXPECT_TRUE(ran);

    // A handler that asks for idle time for ever must not hold the drain:
    // without the drain's own limit this call would never return (the
    // test program's time-out shows that).
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "busy");
    int idles = 0;
    frame->Bind(wxEVT_IDLE, [&idles](wxIdleEvent &e) {
        ++idles;
        e.RequestMore();
    });
    skrvtest::drainEvents(150);
    EXPECT_GT(idles, 0);
    frame->Destroy();
    // The idle handler refers to the local idles, and Destroy() defers the deletion to idle time,
    // which this drain provides before the test returns.
    skrvtest::drainEvents(100);
}

TEST(WxHarness, WaitForSeesOtherThreadsAndTimesOut) {
    bool flag = false;
    std::thread worker([&flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The worker only queues the call; the flag is written and read in the GUI thread, so a
        // plain bool is enough.
        wxTheApp->CallAfter([&flag] { flag = true; });
    });
    EXPECT_TRUE(skrvtest::waitFor([&flag] { return flag; }, 30000));
    worker.join();

    const auto start = Clock::now();
    EXPECT_FALSE(skrvtest::waitFor([] { return false; }, 100));
    // The cast drops fractions, so 100.7 ms reads as 100; start precedes waitFor's own deadline,
    // so a full wait cannot read less.
    EXPECT_GE(elapsedMs(start), 100);
}

TEST(WxHarness, ScreenshotHoldsTheWindowContent) {
    // Two known colours side by side, so that both the content and its
    // placement in the picture are checked.
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "shot", wxPoint(40, 40), wxSize(200, 100));
    auto *sizer = new wxBoxSizer(wxHORIZONTAL);
    wxPanel *left = new wxPanel(frame);
    wxPanel *right = new wxPanel(frame);
    left->SetBackgroundColour(wxColour(200, 30, 60));
    right->SetBackgroundColour(wxColour(20, 90, 210));
    sizer->Add(left, 1, wxEXPAND);
    sizer->Add(right, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(skrvtest::waitFor([frame] { return frame->IsShownOnScreen(); }, 30000));
    frame->Layout();

    const std::string path = skrvtest::outDir("skrv_testing_wx") + "/two_panels.png";
    ASSERT_TRUE(skrvtest::saveScreenshot(frame, path));

    wxImage image;
    ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    const wxSize client = frame->GetClientSize();
    ASSERT_EQ(image.GetWidth(), client.x);
    ASSERT_EQ(image.GetHeight(), client.y);
    const int y = client.y / 2;
    // Samples the middle of each half: a client width of 200 gives 50 and 150, well away from the
    // border at 100.
    const int lx = client.x / 4, rx = 3 * client.x / 4;
    EXPECT_EQ(wxColour(image.GetRed(lx, y), image.GetGreen(lx, y), image.GetBlue(lx, y)), wxColour(200, 30, 60));
    EXPECT_EQ(wxColour(image.GetRed(rx, y), image.GetGreen(rx, y), image.GetBlue(rx, y)), wxColour(20, 90, 210));
    frame->Destroy();

    wxFrame hidden(nullptr, wxID_ANY, "hidden");
    // A frame that was never shown is refused before anything is written to path.
    EXPECT_FALSE(skrvtest::saveScreenshot(&hidden, path));
}
