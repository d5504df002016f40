// The main of window tests: starts wxWidgets once, runs every test in the
// GUI thread with an active event loop, and cleans wxWidgets up again.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "skrvtest/wx.h"

namespace {

// A failed wxWidgets assertion fails the running test instead of opening
// a dialog that nobody answers.
void failOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond, const wxString &msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wxWidgets assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

// A crash in a window test often comes from one thread meeting another,
// and is rare: the crashing thread's stack and the running test are written
// out before the process ends, so that the one run that crashed tells where.
char runningTest[256] = "(none)";

class TestNameKeeper : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &info) override {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", info.test_suite_name(), info.name());
    }
};

void writeText(const char *text) {
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

void reportCrash(int signal) {
    writeText("\n*** fatal signal ");
    writeText(signal == SIGSEGV ? "SIGSEGV" : signal == SIGBUS ? "SIGBUS" : signal == SIGFPE ? "SIGFPE"
                                                                  : signal == SIGILL ? "SIGILL" : "SIGABRT");
    writeText(" in ");
    writeText(runningTest);
    writeText("; stack of the thread that met it:\n");
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // The handler was reset on entry: the signal now ends the process as before.
    raise(signal);
}

void reportCrashes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers report crashes themselves, better.
    return;
#endif
    // backtrace loads its unwinder on first use, which must not happen in the handler.
    void *warmUp[1];
    backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = reportCrash;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
    testing::UnitTest::GetInstance()->listeners().Append(new TestNameKeeper);
}

class SkrvTestApp : public wxApp {
  public:
    // The command line belongs to GoogleTest; wxWidgets must not parse it.
    bool OnInit() override { return true; }

    int runTests() {
        wxGUIEventLoop loop;
        // Tests see a running main loop, as the engine's code does, but the
        // loop only turns when a test drains events.
        m_mainLoop = &loop;
        int result;
        {
            wxEventLoopActivator activate(&loop);
            result = RUN_ALL_TESTS();
            // Windows the tests destroyed are deleted at idle time.
            skrvtest::drainEvents(500);
        }
        m_mainLoop = nullptr;
        return result;
    }
};

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    reportCrashes();
    wxSetAssertHandler(failOnAssert);
    wxApp::SetInstance(new SkrvTestApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr,
                     "window tests: wxWidgets could not start (is there a display? run through "
                     "cmake/run-with-display.sh)\n");
        return 1;
    }
    int result = 1;
    if (wxTheApp->CallOnInit()) {
        result = static_cast<SkrvTestApp *>(wxTheApp)->runTests();
        wxTheApp->OnExit();
    } else {
        std::fprintf(stderr, "window tests: application initialisation failed\n");
    }
    wxEntryCleanup();
    return result;
}
