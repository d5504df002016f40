// Linked files in a started engine: the engine's start-up connects the
// importers to the file watcher, so a linked HPGL file that another program
// rewrites is read again into the same element, and one that disappears
// leaves the element as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "import/importDispatcher.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "shell/startup/engine_lifecycle.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

bool waitUntil(const std::function<bool()> &done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void write(const fs::path &path, const std::string &text) {
    // A later modification time than the last write, whatever the clock grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::ofstream(path, std::ios::trunc) << text;
}

class ImportEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path out = fs::path(skrvtest::outDir("import_engine"));
        home = out / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        files = out / "files";
        fs::remove_all(files);
        fs::create_directories(files);
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    }
    void TearDown() override { skrv_exit_if(); }

    // The first point of the element with uid, read in the engine's thread.
    std::vector<double> geometryOf(uint32_t uid) {
        std::vector<double> out;
        runInEngineThread([&] {
            entityBase *e = projectDataPtr->rootGroup->findByUid(uid, true);
            if (!e) return;
            for (uint32_t i = 0; i < e->pointCount; ++i) {
                out.push_back(e->geometry[i].x);
                out.push_back(e->geometry[i].y);
            }
        });
        return out;
    }

    fs::path home, files;
};

TEST_F(ImportEngineTest, AChangedLinkedFileIsImportedAgainIntoTheSameElement) {
    const fs::path file = files / "linked.plt";
    write(file, "IN;SP1;PU0,0;PD100,0;PU;");
    uint32_t uid = 0;
    bool watched = false;
    runInEngineThread([&] {
        int code = 0;
        entityBase *e = importFile("linked", wxString::FromUTF8(file.c_str()), projectDataPtr, false, false, false,
                                   nullptr, true, &code, nullptr, nullptr);
        ASSERT_EQ(code, RUVO_OK);
        auto *primary = dynamic_cast<entityPrimary *>(e);
        ASSERT_NE(primary, nullptr);
        uid = primary->uid;
        // What the element's "watch" option does.
        primary->importSource.flags |= IMPORT_SOURCE_WATCH;
        if (entityHost.addFileWatch) {
            entityHost.addFileWatch(wxString::FromUTF8(file.c_str()), primary);
            watched = true;
        }
    });
    ASSERT_TRUE(watched);
    EXPECT_EQ(geometryOf(uid), (std::vector<double>{0, 0, 1, 0}));

    write(file, "IN;SP1;PU0,0;PD0,200,300,200;PU;");
    EXPECT_TRUE(waitUntil([&] { return geometryOf(uid) == std::vector<double>{0, 0, 0, 2, 3, 2}; }, 5000));

    // Removed, then cut short: the element keeps what it has.
    fs::remove(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    write(file, "IN;SP1;PU0,0;PD10,");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(geometryOf(uid), (std::vector<double>{0, 0, 0, 2, 3, 2}));
}

}  // namespace
