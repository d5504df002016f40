// Undo snapshot files on a project in memory: the private folder, a
// snapshot written and read back into an emptied project, the same bytes as
// the in-memory writer and a save however large the project, and the damaged
// or missing snapshots that must be refused before the project is emptied.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iterator>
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
    static bytes fileBytes(const wxString &path) {
        std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bytes mapped(const snapshotContents &c) { return bytes(c.data(), c.data() + c.size()); }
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
    ASSERT_EQ(writeUndoSnapshot(project, path), RUVO_OK);
    EXPECT_EQ(fileBytes(path), contents(project));
    ASSERT_EQ(stat(path.utf8_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The project moves on; the snapshot brings it back, uids included.
    root()->removeAllChildren(true);
    entityPrimary *later = rectangle(root(), 5, 5, 6, 6);
    root()->addChild(later, nullptr, false, false);
    snapshotContents snapshot;
    ASSERT_EQ(readUndoSnapshot(path, &snapshot), RUVO_OK);
    // The contents stay when the file goes, as an undo removes it.
    fs::remove(std::string(path.utf8_str()));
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
    ASSERT_EQ(writeUndoSnapshot(project, path), RUVO_OK);
    const bytes good = fileBytes(path);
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
        snapshotContents read;
        EXPECT_EQ(readUndoSnapshot(path, &read), r.code) << r.what;
        EXPECT_EQ(read.size(), 0u) << r.what;
    }
    fs::remove(std::string(path.utf8_str()));
    snapshotContents read;
    EXPECT_EQ(readUndoSnapshot(path, &read), RUVO_ERROR_CANNOT_OPEN_PROJECT);
    EXPECT_EQ(root()->getChildCount(), 1);

    // No path, no project: nothing is written.
    EXPECT_EQ(writeUndoSnapshot(project, wxString()), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(writeUndoSnapshot(nullptr, path), RUVO_ERROR_INVALID_INPUT);
    // A name that is a link is not written through.
    const std::string linked = std::string(path.utf8_str());
    const fs::path target = fs::path(linked).parent_path() / "elsewhere";
    fs::create_symlink(target, linked);
    EXPECT_EQ(writeUndoSnapshot(project, path), RUVO_ERROR_CREATE_FILE);
    EXPECT_FALSE(fs::exists(target));
    fs::remove(linked);
}

// A project far larger than the writer's buffer goes to the file in many
// writes, with chunk lengths patched in the file, in the buffer and across
// both: snapshot, save and the in-memory writer still agree byte for byte,
// and the snapshot loads back with every element and vertex.
TEST_F(SnapshotTest, LargeProjectsStreamTheSameBytesAsTheWriterInMemory) {
    for (int i = 0; i < 3000; ++i) {
        entityPrimary *e = rectangle(root(), i, 0, i + 1, 1);
        root()->addChild(e, nullptr, false, false);
    }
    // One element of about 3 MiB of vertices: its chunk starts in one
    // buffer and ends several writes later.
    std::vector<drvx_point> many(120000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = {double(i % 1000), double(i / 1000), 0.5, 0};
    many.back().flags = DRVX_POINT_LAST;
    auto *big = new entityPrimary(nullptr, project, root());
    setGeometry(big, many);
    ASSERT_EQ(big->updateOutput(true, false, false), RUVO_OK);
    root()->addChild(big, nullptr, false, false);
    for (int i = 0; i < 3000; ++i) root()->addChild(rectangle(root(), 0, i, 1, i + 1), nullptr, false, false);

    const bytes expected = contents(project);
    ASSERT_GT(expected.size(), size_t(6) << 20);
    const wxString path = undoSnapshotPath(undoSnapshotBasePath(), 7, true);
    ASSERT_EQ(writeUndoSnapshot(project, path), RUVO_OK);
    EXPECT_TRUE(fileBytes(path) == expected);

    const fs::path saved = fs::path(std::string(undoSnapshotFolder().utf8_str())) / "saved.skrvp";
    drvxProject saver(nullptr);
    ASSERT_EQ(saver.saveProject(wxString::FromUTF8(saved.c_str()), project, PROJECT_SAVE_ALL), RUVO_OK);
    EXPECT_TRUE(fileBytes(wxString::FromUTF8(saved.c_str())) == expected);
    fs::remove(saved);

    snapshotContents snapshot;
    ASSERT_EQ(readUndoSnapshot(path, &snapshot), RUVO_OK);
    EXPECT_TRUE(mapped(snapshot) == expected);
    ASSERT_EQ(replaceProjectWithSnapshot(project, nullptr, snapshot, path, nullptr, nullptr), RUVO_OK);
    ASSERT_EQ(root()->getChildCount(), 6001);
    const entityBase *back = *std::next(root()->children.begin(), 3000);
    ASSERT_EQ(back->pointCount, many.size());
    size_t moved = 0;
    for (size_t i = 0; i < many.size(); ++i)
        moved += back->geometry[i].x != many[i].x || back->geometry[i].y != many[i].y || back->geometry[i].z != many[i].z;
    EXPECT_EQ(moved, 0u);
    fs::remove(std::string(path.utf8_str()));
}

}  // namespace
