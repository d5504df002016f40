// The one colour chooser: what the hook sees, Cancel, and a call from
// another thread answered in the GUI thread.
#include <gtest/gtest.h>
#include <wx/thread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ruvo_colourdlg.h"
#include "skrvtest/wx.h"

namespace {

TEST(ColourDialog, HookAnswersAndCancelChangesNothing) {
    std::vector<ruvoColourDialogCall> calls;
    wxColour answer(10, 20, 30);
    // The hook refers to locals of this test, so it has to be removed before they go out of scope.
    ruvoColourDialogSetTestHook([&](const ruvoColourDialogCall &call) {
        calls.push_back(call);
        return answer;
    });
    wxColour chosen(*wxRED);
    EXPECT_TRUE(ruvoColourDialog(nullptr, "Choose the background colour", *wxBLUE, &chosen));
    EXPECT_EQ(chosen, wxColour(10, 20, 30));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Choose the background colour");
    EXPECT_EQ(calls[0].initial, *wxBLUE);
    EXPECT_TRUE(calls[0].inGuiThread);

    // An invalid colour from the hook counts as Cancel. Red is put back first, so that a write to
    // chosen would show.
    answer = wxNullColour;
    chosen = *wxRED;
    EXPECT_FALSE(ruvoColourDialog(nullptr, "x", *wxBLUE, &chosen));
    EXPECT_EQ(chosen, *wxRED);
    ruvoColourDialogSetTestHook(nullptr);
}

TEST(ColourDialog, OtherThreadsAreAnsweredInTheGuiThread) {
    std::atomic<bool> inGui{false};
    ruvoColourDialogSetTestHook([&](const ruvoColourDialogCall &call) {
        inGui = call.inGuiThread && wxThread::IsMain();
        return wxColour(1, 2, 3);
    });
    std::atomic<bool> done{false}, ok{false};
    // Not atomic, although the worker's call fills it: it is read only after join, which orders
    // the two.
    wxColour chosen;
    std::thread worker([&] {
        ok = ruvoColourDialog(nullptr, "t", *wxBLACK, &chosen);
        done = true;
    });
    // The main thread must not go straight to join, since the worker waits for an answer from it.
    // A timeout is only an EXPECT, so the join below is still reached.
    EXPECT_TRUE(skrvtest::waitFor([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(inGui);
    EXPECT_EQ(chosen, wxColour(1, 2, 3));
    ruvoColourDialogSetTestHook(nullptr);
}

}  // namespace
