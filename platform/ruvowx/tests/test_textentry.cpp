// The text-entry box: the real dialog in the GUI thread, the hook in its
// place, and no box at all from another thread.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/textdlg.h>
#include <wx/toplevel.h>

#include <thread>

#include "ruvo_textentry.h"
#include "skrvtest/wx.h"

namespace {

TEST(TextEntry, TheRealBoxReturnsWhatWasTypedOnOkOnly) {
    for (const int button : {wxID_OK, wxID_CANCEL}) {
        // Queued before the call, because ruvoTextEntry does not return until the box is closed.
        // The function runs inside the modal loop, where it finds the box, types and ends it.
        wxTheApp->CallAfter([button] {
            for (wxWindow *window : wxTopLevelWindows)
                if (auto *box = dynamic_cast<wxTextEntryDialog *>(window)) {
                    EXPECT_EQ(box->GetValue(), "start");
                    box->SetValue("typed");
                    box->EndModal(button);
                }
        });
        // Cancel must clear this text, not leave it or return what was typed.
        wxString answer = "left over";
        const bool ok = ruvoTextEntry("Name:", "New", "start", nullptr, &answer);
        EXPECT_EQ(ok, button == wxID_OK);
        EXPECT_EQ(answer, button == wxID_OK ? "typed" : "");
    }
}

TEST(TextEntry, TheHookAnswersAndOtherThreadsGetNoBox) {
    ruvoTextEntrySetTestHook([](const ruvoTextEntryCall &call, wxString *answer) {
        EXPECT_EQ(call.caption, "New");
        EXPECT_EQ(call.message, "Name:");
        *answer = call.defaultValue + "!";
        return true;
    });
    wxString answer;
    EXPECT_TRUE(ruvoTextEntry("Name:", "New", "abc", nullptr, &answer));
    EXPECT_EQ(answer, "abc!");
    // Without the hook, the refusal below comes from the calling thread alone. At that point ok is
    // true and answer still holds "abc!", so the failed call has to reset the answer too.
    ruvoTextEntrySetTestHook(nullptr);

    bool ok = true;
    std::thread worker([&] { ok = ruvoTextEntry("Name:", "New", "abc", nullptr, &answer); });
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "");
}

}  // namespace
