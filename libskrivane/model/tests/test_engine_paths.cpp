// The per-user folder in a host that runs no wxWidgets application (a C
// program or a test): it must be found without an assertion.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/debug.h>

#include <string>
#include <vector>

#include "model/engine_paths.h"

namespace {

std::vector<std::string> g_asserts;

void recordAssert(const wxString &, int, const wxString &, const wxString &cond, const wxString &msg) {
    g_asserts.push_back(std::string(cond.utf8_str()) + ": " + std::string(msg.utf8_str()));
}

TEST(EnginePathsTest, TheUserFolderIsTheHomeFolderWithoutAnApplication) {
    ASSERT_EQ(wxTheApp, nullptr);
    const char *oldHome = getenv("HOME");
    std::string saved = oldHome ? oldHome : "";
    setenv("HOME", "/tmp/skrv-paths-home", 1);
    wxAssertHandler_t old = wxSetAssertHandler(recordAssert);
    g_asserts.clear();
    wxString dir = userConfigDir();
    wxSetAssertHandler(old);
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(std::string(dir.utf8_str()), "/tmp/skrv-paths-home");
    EXPECT_TRUE(g_asserts.empty()) << g_asserts.front();
    EXPECT_EQ(joinPath(dir, "skrvhome.rtdat"), wxString("/tmp/skrv-paths-home/skrvhome.rtdat"));
}

}  // namespace
