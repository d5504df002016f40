#include "model/files/undoSnapshots.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/files/safeFile.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

const char SNAPSHOT_NAME[] = "skcprjdata.tmp";

std::mutex folderLock;
std::string folder;  // native path of the private folder, empty while none exists

void removeFolderLocked() {
    if (folder.empty()) return;
    // The folder is ours alone: everything in it is a snapshot or the
    // temporary file of one.
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            unlink((folder + "/" + entry->d_name).c_str());
        }
        closedir(dir);
    }
    if (rmdir(folder.c_str()) != 0) writeLog(5, "Undo snapshots: folder %s could not be removed", folder.c_str());
    folder.clear();
}

// A process that ends without the engine's exit still leaves no folder behind.
struct folderRemover {
    ~folderRemover() {
        std::lock_guard<std::mutex> lock(folderLock);
        removeFolderLocked();
    }
} removeAtProcessEnd;

}  // namespace

wxString undoSnapshotFolder() {
    std::lock_guard<std::mutex> lock(folderLock);
    return wxString::FromUTF8(folder.c_str());
}

wxString undoSnapshotBasePath() {
    std::lock_guard<std::mutex> lock(folderLock);
    struct stat info;
    // A folder someone removed or replaced is not written into again.
    if (!folder.empty() && (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) folder.clear();
    if (folder.empty()) {
        // mkdtemp makes the folder with rights 0700 and a name nobody can
        // have taken before.
        std::string pattern = std::string(wxFileName::GetTempDir().utf8_str()) + "/skrv-undo-XXXXXX";
        if (char *made = mkdtemp(&pattern[0])) {
            folder = made;
        } else {
            writeLog(5, "Undo snapshots: no private folder in %s", static_cast<const char *>(wxFileName::GetTempDir().utf8_str()));
            return wxString();
        }
    }
    return joinPath(wxString::FromUTF8(folder.c_str()), SNAPSHOT_NAME);
}

void removeUndoSnapshotFolder() {
    std::lock_guard<std::mutex> lock(folderLock);
    removeFolderLocked();
}

wxString undoSnapshotPath(const wxString &base, size_t number, bool redo) {
    return base + wxString::Format("%zu", number) + (redo ? "R" : "");
}

namespace {

// A released project that kept its snapshots in the engine's folder takes
// the folder with it: the engine ends or starts afresh.
void releaseSnapshots(projectData *data) {
    const wxString own = undoSnapshotFolder();
    if (!own.empty() && data->undoBasePath && data->undoBasePath->StartsWith(own + "/")) removeUndoSnapshotFolder();
}

struct releaseRegistration {
    releaseRegistration() {
        if (!projectServices.releaseUndoSnapshots) projectServices.releaseUndoSnapshots = &releaseSnapshots;
    }
} registerRelease;

}  // namespace

int writeUndoSnapshot(projectData *data, const wxString &path) {
    if (!data || path.empty()) return RUVO_ERROR_INVALID_INPUT;
    return writeScratchFile(path, 0600, [data](int fd) {
        ruvoMutexLocker lock(data->dataMutex);
        drvxProject writer(nullptr);
        return writer.streamProjectFile(data, PROJECT_SAVE_ALL, fd);
    });
}

snapshotContents::~snapshotContents() { reset(); }

void snapshotContents::reset() {
    if (map) ::munmap(map, length);
    map = nullptr;
    length = 0;
}

int readUndoSnapshot(const wxString &path, snapshotContents *contents) {
    if (!contents) return RUVO_ERROR_INVALID_INPUT;
    contents->reset();
    const std::string native(path.utf8_str());
    FILE *file = ruvo_util_open_regular_file(native.c_str());
    if (!file) return RUVO_ERROR_CANNOT_OPEN_PROJECT;
    struct stat info;
    int rc = RUVO_OK;
    if (::fstat(fileno(file), &info) != 0) {
        rc = RUVO_ERROR_CANNOT_OPEN_PROJECT;
    } else if (static_cast<unsigned long long>(info.st_size) > PROJECT_FILE_MAX_BYTES) {
        rc = RUVO_ERROR_PROJECT_NO_MEMORY;
    } else if (info.st_size == 0) {
        rc = drvxProject::checkProjectFile(nullptr, 0);
    } else {
        // Mapped, not copied: the pages the file already has in memory are
        // the contents, and none have to be found and filled afresh. The
        // folder is this engine's alone, so nobody shortens the file under
        // the mapping.
        const size_t size = size_t(info.st_size);
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), 0);
        if (map == MAP_FAILED) {
            rc = RUVO_ERROR_PROJECT_NO_MEMORY;
        } else {
            contents->map = map;
            contents->length = size;
            rc = drvxProject::checkProjectFile(contents->data(), size);
        }
    }
    std::fclose(file);
    if (rc != RUVO_OK) contents->reset();
    return rc;
}

namespace {

void emptyProject(projectData *data, engineInitData *init, const std::function<void()> &emptyViews) {
    {
        ruvoMutexLocker lock(data->entityMutex);
        if (data->selectionGroup) data->selectionGroup->forgetChildren();
    }
    if (emptyViews) emptyViews();
    {
        ruvoMutexLocker lock(data->entityMutex);
        if (data->rootGroup) data->rootGroup->removeAllChildren(true);
    }
    resetProjectData(data, false, init);
}

int loadContents(projectData *data, engineInitData *init, const snapshotContents &bytes, const wxString &path) {
    drvxProject reader(init);
    reader.setDeviceProbe(false);
    return reader.readProjectFile(bytes.data(), bytes.size(), path, data, data->rootGroup, false, false, false, true,
                                  false, true);
}

}  // namespace

int replaceProjectWithSnapshot(projectData *data, engineInitData *init, const snapshotContents &snapshot,
                               const wxString &path, const snapshotContents *fallback,
                               const std::function<void()> &emptyViews) {
    if (!data || !data->rootGroup) return RUVO_ERROR_INVALID_INPUT;
    emptyProject(data, init, emptyViews);
    const int rc = loadContents(data, init, snapshot, path);
    if (rc != RUVO_OK && fallback) {
        writeLog(5, "Undo snapshot %s could not be loaded (%d); the project is put back", static_cast<const char *>(path.utf8_str()), rc);
        emptyProject(data, init, emptyViews);
        const int back = loadContents(data, init, *fallback, path);
        if (back != RUVO_OK) writeLog(5, "Undo: the project could not be put back (%d)", back);
    }
    return rc;
}
