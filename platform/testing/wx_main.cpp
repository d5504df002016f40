// The main of window tests: starts wxWidgets once, runs every test in the
// GUI thread with an active event loop, and cleans wxWidgets up again.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>

#include "skrvtest/wx.h"

namespace {

// A failed wxWidgets assertion fails the running test instead of opening
// a dialog that nobody answers.
void failOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond, const wxString &msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wxWidgets assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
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
