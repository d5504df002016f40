// Undo snapshot files on a project in memory: the private folder, a
// snapshot written and read back into an emptied project, and the damaged or
// missing snapshots that must be refused before the project is emptied.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "entityTestEnv.h"
#include "model/files/drvxProject.h"
#include "model/files/undoSnapshots.h"

namespace fs = std::filesystem;

namespace {

class SnapshotTest : public entitytest::TreeTest {
  protected:
    typedef std::vector<uint8_t> bytes;
    static bytes contents(projectData *p) {
        bytes out;
        drvxProject writer(nullptr);
        EXPECT_EQ(writer.writeProjectFile(p, PROJECT_SAVE_ALL, &out), RUVO_OK);
        return out;
    }
};

TEST_F(SnapshotTest, ASnapshotRestoresTheProjectItWasWrittenFrom) {
    const wxString base = undoSnapshotBasePath();
    ASSERT_FALSE(base.empty());
    const fs::path folder(std::string(undoSnapshotFolder().utf8_str()));
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_EQ(base, wxString::FromUTF8((folder / "skcprjdata.tmp").c_str()));
    EXPECT_EQ(undoSnapshotPath(base, 12, true), base + "12R");

    entityPrimary *a = rectangle(root(), 0, 0, 10, 10);
    root()->addChild(a, nullptr, false, false);
    a->name = "A";
    const uint32_t uid = a->uid;
    const wxString path = undoSnapshotPath(base, 0, false);
    bytes written;
    ASSERT_EQ(writeUndoSnapshot(project, path, &written), RUVO_OK);
    EXPECT_EQ(written, contents(project));
    ASSERT_EQ(stat(path.utf8_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The project moves on; the snapshot brings it back, uids included.
    root()->removeAllChildren(true);
    entityPrimary *later = rectangle(root(), 5, 5, 6, 6);
    root()->addChild(later, nullptr, false, false);
    bytes snapshot;
    ASSERT_EQ(readUndoSnapshot(path, &snapshot), RUVO_OK);
    int emptied = 0;
    ASSERT_EQ(replaceProjectWithSnapshot(project, nullptr, snapshot, path, nullptr, [&] { ++emptied; }), RUVO_OK);
    EXPECT_EQ(emptied, 1);
    ASSERT_EQ(root()->getChildCount(), 1);
    EXPECT_EQ(root()->children.front()->name, "A");
    EXPECT_EQ(root()->children.front()->uid, uid);

    // Releasing the project that used the folder removes it with its files.
    project->undoBasePath = new wxString(base);
    releaseProjectData(project);
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
}

TEST_F(SnapshotTest, DamagedOrMissingSnapshotsAreRefusedBeforeAnythingChanges) {
    const wxString base = undoSnapshotBasePath();
    const wxString path = undoSnapshotPath(base, 3, false);
    entityPrimary *a = rectangle(root(), 0, 0, 10, 10);
    root()->addChild(a, nullptr, false, false);
    bytes good;
    ASSERT_EQ(writeUndoSnapshot(project, path, &good), RUVO_OK);
    struct row {
        const char *what;
        bytes file;
        int code;
    };
    std::vector<row> rows = {
        {"empty", {}, RUVO_ERROR_READ_FILE},
        {"not a project", bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'B', 'C', 'D'}, RUVO_ERROR_NO_PROJECT_FILE},
        {"cut in half", bytes(good.begin(), good.begin() + good.size() / 2), RUVO_ERROR_READ_FILE},
        {"cut in a chunk header", bytes(good.begin(), good.begin() + 16), RUVO_ERROR_READ_FILE},
    };
    for (const row &r : rows) {
        std::ofstream(std::string(path.utf8_str()), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(r.file.data()), std::streamsize(r.file.size()));
        bytes read;
        EXPECT_EQ(readUndoSnapshot(path, &read), r.code) << r.what;
    }
    fs::remove(std::string(path.utf8_str()));
    bytes read;
    EXPECT_EQ(readUndoSnapshot(path, &read), RUVO_ERROR_CANNOT_OPEN_PROJECT);
    EXPECT_EQ(root()->getChildCount(), 1);

    // No path, no project: nothing is written.
    EXPECT_EQ(writeUndoSnapshot(project, wxString(), nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(writeUndoSnapshot(nullptr, path, nullptr), RUVO_ERROR_INVALID_INPUT);
}

}  // namespace
