// Imported drawings marked as a plain host marks them: the engine loaded with
// dlopen and started with the default-settings project the build writes
// (simulated scanner and laser), files imported without dialogs, moved and
// saved by named commands, the saved project opened again as the designer
// opens one given on its command line, and the run's lines read back from
// the simulated scanner's log.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cHostSupport.h"
#include "importedDrawing.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

chost::engineLib lib;

std::mutex eventLock;
std::vector<std::array<int, 3>> events;  // code, a, b

void onResult(int code, int a, int b, int, int, double, void *, void *) {
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back({code, a, b});
}

// The result codes of the runs that ended, in order.
std::vector<int> runResults() {
    std::lock_guard<std::mutex> lock(eventLock);
    std::vector<int> out;
    for (const auto &e : events)
        if (e[0] == SKRV_EVENT_RUN_RESULT) out.push_back(e[1]);
    return out;
}

class CHostImportsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(lib.load(SKRIVANE_LIBRARY, &why)) << why;
        ASSERT_TRUE(lib.init && lib.exit && lib.exec && lib.uiCmd && lib.finished && lib.listUids);
    }
    static void TearDownTestSuite() {
        if (lib.exit) lib.exit();
    }

    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("c_host_imports")) / name;
        chost::freshFolders(base, &home, &sim);
        // Machine settings of an earlier start: no language question, no
        // smart interface.
        std::vector<char> image(20672, 0);
        const int32_t flags = 0x1;
        std::memcpy(&image[712], &flags, 4);
        std::ofstream(home / ".skrvui", std::ios::binary).write(image.data(), std::streamsize(image.size()));
        std::lock_guard<std::mutex> lock(eventLock);
        events.clear();
    }
    void TearDown() override { lib.exit(); }

    // The engine as a host without a window starts it, or with the project
    // path as the designer passes the project of its command line.
    int start(const std::string &project = std::string()) {
        int count = 0;
        return lib.init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitProjFilePath", project.c_str(),
                        "InitResCallback2", &onResult, NULL);
    }

    int cmd(const char *name, long value) {
        int count = 0;
        return lib.exec(&count, name, value, NULL);
    }
    int cmd(const char *name, const void *pointer) { return cmd(name, long(reinterpret_cast<intptr_t>(pointer))); }
    int cmd(const char *name, const fs::path &path) { return cmd(name, static_cast<const void *>(path.c_str())); }
    int getInt(const char *name) {
        int v = -1;
        EXPECT_EQ(cmd(name, &v), 1) << name;
        return v;
    }

    // The uid of the first top-level element.
    unsigned firstElement() {
        int uid = 0;
        EXPECT_EQ(lib.listUids(0, &uid), 1);
        return unsigned(uid);
    }

    // Marks the project once by the Mark id, as a host's button does; the
    // result of the run.
    int markOnce() {
        const size_t before = runResults().size();
        EXPECT_EQ(lib.uiCmd(3016), 1);
        EXPECT_TRUE(chost::waitFor([&] { return runResults().size() > before; }, 60s)) << "the run never ended";
        const std::vector<int> results = runResults();
        return results.size() > before ? results[before] : -1;
    }

    fs::path base, home, sim;
};

// An SVG imported silently (its colours become pens), moved, saved and
// opened again as the designer opens a project named on its command line
// is marked whole: every shape reaches the scanner where the host put it.
TEST_F(CHostImportsTest, ASilentlyImportedSvgIsMarkedAfterSavingAndOpeningAgain) {
    skrvtest::MessageBoxRecorder boxes;
    struct paintCase {
        const char *name, *paint;
    };
    const paintCase cases[] = {
        {"unpainted", ""},  // SVG's own default: filled black, no stroke
        {"black_stroke", "fill=\"none\" stroke=\"black\""},
        {"red_stroke", "fill=\"none\" stroke=\"#ff0000\""},
    };
    for (const paintCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path svg = base / (std::string(c.name) + ".svg"), saved = base / (std::string(c.name) + ".skrvp");
        importtest::writeSvg(svg, c.paint);
        fs::remove(sim / "sim_log.jsonl");
        ASSERT_EQ(start(), 1);
        ASSERT_EQ(cmd("CmdImportSilent", svg), 1);
        const unsigned uid = firstElement();
        ASSERT_NE(uid, 0u);
        const int elements = getInt("CmdGetElemNum");
        // The file's coordinates: the rectangle's top left corner at (10, -10).
        ASSERT_EQ(cmd("CmdSelEnt", long(uid)), 1);
        EXPECT_EQ(getInt("CmdGetPosX"), 10000);
        EXPECT_EQ(getInt("CmdGetPosY"), -10000);
        // Moved so that the top left corner lies at (-30, 15).
        ASSERT_EQ(cmd("CmdSetPosX", -30000L), 1);
        ASSERT_EQ(cmd("CmdSetPosY", 15000L), 1);
        EXPECT_EQ(getInt("CmdGetPosX"), -30000);
        EXPECT_EQ(getInt("CmdGetPosY"), 15000);
        const importtest::drawing moved{-30, -5};

        // Marked as it is, then saved.
        EXPECT_EQ(markOnce(), 1);
        importtest::expectMarked(sim, moved, "before saving");
        ASSERT_EQ(cmd("CmdSavePrj", saved), 1);
        lib.exit();

        // Opened as the designer opens it, and marked again.
        fs::remove(sim / "sim_log.jsonl");
        ASSERT_EQ(start(saved.string()), 1);
        EXPECT_EQ(getInt("CmdGetElemNum"), elements);
        EXPECT_EQ(markOnce(), 1);
        importtest::expectMarked(sim, moved, "after opening");
        lib.exit();
    }
    for (const ruvoMessageBoxCall &box : boxes.calls())
        if (box.style & wxICON_ERROR) ADD_FAILURE() << "error box: " << box.message;
}

}  // namespace
