// Linked files watched in the event loop: real files are rewritten, deleted
// and restored, and a test re-import stands for the importer's. Elements
// link their files through their import source, as a load or an import
// sets it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "entityTestEnv.h"
#include "model/linkedFileWatch.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

struct reimportCall {
    uint32_t uid;
    std::string text;  // what the file held when it was imported again
};
std::vector<reimportCall> calls;
int refreshes = 0;
int reimportResult = RUVO_OK;

std::string readAll(const wxString &path) {
    std::ifstream in(std::string(path.utf8_str()));
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

int testReimport(entityBase **element, projectData *, engineInitData *) {
    auto *primary = dynamic_cast<entityPrimary *>(*element);
    if (!primary) return RUVO_ERROR_UNDEFINED;
    calls.push_back({primary->uid, readAll(readTextField(primary->importSource.path, sizeof primary->importSource.path))});
    return reimportResult;
}

class LinkedFileTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        dir = fs::path(skrvtest::outDir("linked_files")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "other");
        calls.clear();
        refreshes = 0;
        reimportResult = RUVO_OK;
        connectLinkedFileWatcher();
        entityHost.refreshViews = [](int all, int update) {
            EXPECT_EQ(all, 0);
            EXPECT_EQ(update, 0);
            ++refreshes;
        };
        setLinkedFileReimport(&testReimport);
    }
    void TearDown() override {
        releaseFileWatcher();
        setLinkedFileReimport(nullptr);
        TreeTest::TearDown();
    }

    // A primary element in the root group linked to path with the watch flag.
    entityPrimary *linked(const fs::path &path) {
        entityPrimary *e = rectangle(root(), 0, 0, 1, 1);
        root()->addChild(e, nullptr, false, false);
        e->importSource.flags = IMPORT_SOURCE_WATCH;
        EXPECT_EQ(e->setImportSource(7, wxString::FromUTF8(path.c_str()), "p", 1), RUVO_OK);
        return e;
    }
    static void write(const fs::path &path, const std::string &text) {
        // A later time than the last write, whatever the file system's clock grain.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ofstream(path, std::ios::trunc) << text;
    }
    // Lets the watcher's events arrive.
    static void settle(size_t expectCalls) {
        skrvtest::waitFor([&] { return calls.size() >= expectCalls; }, 30000);
        skrvtest::drainEvents(300);
    }

    fs::path dir;
};

TEST_F(LinkedFileTest, AChangedFileIsImportedAgainOnceAndTheViewRefreshed) {
    // Nothing was ever watched: removing gives 24.
    EXPECT_EQ(removeFileWatch(nullptr, "/nowhere/x.csv"), RUVO_ERROR_NOT_APPLICABLE);
    const fs::path file = dir / "points.csv";
    write(file, "0;0\n1;1\n");
    entityPrimary *e = linked(file);
    entityPrimary *second = linked(file);  // the same path again keeps the first element
    EXPECT_EQ(watchedFileCount(), 1u);
    skrvtest::drainEvents(200);

    write(file, "0;0\n5;5\n9;9\n");
    settle(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].uid, e->uid);
    EXPECT_NE(calls[0].uid, second->uid);
    EXPECT_EQ(calls[0].text, "0;0\n5;5\n9;9\n");
    EXPECT_EQ(refreshes, 1);

    // Deleted: nothing to import. Restored: imported once it is back.
    fs::remove(file);
    skrvtest::drainEvents(300);
    EXPECT_EQ(calls.size(), 1u);
    write(file, "1;2\n");
    settle(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, "1;2\n");

    // A change in a folder that holds no linked file does nothing.
    write(dir / "other" / "points.csv", "3;3\n");
    onWatchedFileChanged(wxString::FromUTF8((dir / "other" / "points.csv").c_str()));
    skrvtest::drainEvents(300);
    EXPECT_EQ(calls.size(), 2u);

    // A forgotten file is not imported again.
    EXPECT_EQ(removeFileWatch(nullptr, wxString::FromUTF8(file.c_str())), RUVO_OK);
    write(file, "4;4\n");
    skrvtest::drainEvents(300);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LinkedFileTest, AFailedImportIsTriedAgainAndAGoneElementIsSkipped) {
    const fs::path file = dir / "drawing.csv";
    write(file, "a\n");
    entityPrimary *e = linked(file);
    skrvtest::drainEvents(200);

    reimportResult = RUVO_ERROR_READ_FILE;
    write(file, "b\n");
    settle(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(refreshes, 0);
    // The old time was kept: the next event imports again, without a change.
    reimportResult = RUVO_OK;
    onWatchedFileChanged(wxString::FromUTF8(file.c_str()));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].text, "b\n");
    EXPECT_EQ(refreshes, 1);

    // The element is deleted; its file changes: nothing is imported.
    root()->removeChild(e, true, true);
    write(file, "c\n");
    skrvtest::drainEvents(500);
    onWatchedFileChanged(wxString::FromUTF8(file.c_str()));
    EXPECT_EQ(calls.size(), 2u);

    // A project reset forgets every file.
    entityPrimary *again = linked(file);
    (void)again;
    EXPECT_EQ(watchedFileCount(), 1u);
    resetProjectData(project, false, nullptr);
    EXPECT_EQ(watchedFileCount(), 0u);
}

}  // namespace
