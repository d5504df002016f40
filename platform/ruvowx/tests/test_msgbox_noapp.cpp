// Message boxes in a program that never started wxWidgets (a host without
// a user interface, or a model test): nothing may hang or be shown.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ruvo_msgbox.h"
#include "ruvo_msgdlg.h"
#include "skrvtest/msgbox.h"

namespace {

std::mutex g_logLock;
std::vector<std::pair<int, std::string>> g_log;

void captureLog(int level, const char *text) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.emplace_back(level, text);
}

class NoAppBox : public testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        ruvoMessageBoxSetLogSink(captureLog);
    }
    void TearDown() override { ruvoMessageBoxSetLogSink(nullptr); }
};

TEST_F(NoAppBox, HiddenBoxOnlyLogsAndAnswersItsDefaultButton) {
    skrvtest::MessageBoxRecorder recorder;
    recorder.pushAnswer(wxNO);  // a hidden box takes no scripted answer
    EXPECT_EQ(ruvoMessageBox(nullptr, false, "Save error: 5", "Error", 0x204, nullptr), wxOK);
    EXPECT_EQ(ruvoMessageBox(nullptr, false, "Unknown value", "Warning", 0x104, nullptr), wxOK);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], std::make_pair(5, std::string("Error: Save error: 5")));
    EXPECT_EQ(g_log[1], std::make_pair(3, std::string("Warning: Unknown value")));
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].shown);
    EXPECT_EQ(calls[0].style, 0x204);
    EXPECT_EQ(calls[1].caption, "Warning");
}

// Without an application nothing can answer a shown box: it must neither
// wait for one (a hang shows as the test program's time-out) nor show it.
TEST_F(NoAppBox, ShownBoxWithoutApplicationLogsAndCancelsInEveryThread) {
    EXPECT_EQ(ruvoMessageBox(nullptr, true, "Really?", "Question", 0x41A, nullptr), wxCANCEL);
    int fromWorker = 0;
    std::thread worker([&] {
        fromWorker = ruvoMessageBox(nullptr, true,
                                    wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F"
                                                       "e"),
                                    "Info", 0x800);
    });
    worker.join();
    EXPECT_EQ(fromWorker, wxCANCEL);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[1].second,
              "Info: Gr\xC3\xBC\xC3\x9F"
              "e");  // the log gets UTF-8
}

TEST_F(NoAppBox, HookAnswersInTheCallingThread) {
    skrvtest::MessageBoxRecorder recorder;
    recorder.pushAnswer(wxNO);
    int answer = 0;
    std::thread worker([&] { answer = ruvoMessageBox(nullptr, true, "Overwrite?", "Question", 0x41A, nullptr, 5, 6); });
    worker.join();
    EXPECT_EQ(answer, wxNO);
    ASSERT_EQ(recorder.count(), 1u);
    const ruvoMessageBoxCall call = recorder.calls()[0];
    EXPECT_TRUE(call.shown);
    EXPECT_FALSE(call.inGuiThread);
    EXPECT_EQ(call.message, "Overwrite?");
    EXPECT_EQ(call.x, 5);
    EXPECT_EQ(call.y, 6);
    EXPECT_TRUE(g_log.empty());
}

TEST(MessageBoxStyle, EveryStyleMapsToADialogWxWidgetsAccepts) {
    struct Case {
        long style;
        long expect;
        bool okAsYes;
        int defaultAnswer;
    } cases[] = {
        {0x104, wxOK | wxICON_WARNING, false, wxOK},
        {0x10A, wxYES_NO | wxICON_WARNING, false, wxYES},
        {0x41A, wxYES_NO | wxCANCEL | wxICON_QUESTION, false, wxYES},
        {0x8204, wxOK | wxICON_ERROR, false, wxOK},  // stay-on-top is a window style, not a box style
        {0x800, wxOK | wxICON_INFORMATION, false, wxOK},
        {0x200, wxOK | wxICON_ERROR, false, wxOK},
        {wxOK | wxNO | wxICON_ERROR, wxYES_NO | wxICON_ERROR, true, wxOK},
        {wxYES_NO | wxNO_DEFAULT, wxYES_NO | wxNO_DEFAULT, false, wxNO},
        {wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT, false, wxCANCEL},
        {wxOK | wxCANCEL_DEFAULT, wxOK, false, wxOK},  // no Cancel button to default to
        {wxYES_NO | wxOK, wxYES_NO, false, wxYES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        bool okAsYes = !c.okAsYes;
        EXPECT_EQ(ruvoMessageDialog::dialogStyle(c.style, &okAsYes), c.expect);
        EXPECT_EQ(okAsYes, c.okAsYes);
        EXPECT_EQ(ruvoMessageBoxDefaultAnswer(c.style), c.defaultAnswer);
    }
}

}  // namespace
