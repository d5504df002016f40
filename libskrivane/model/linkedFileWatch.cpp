/*
 * Keeps a table of imported files and imports an element again when the modification time of its
 * file has moved. addFileWatch fills the table and passes the folder to watchDirectory in the GUI
 * thread, which creates the platform watcher on first use. Its events reach onWatchedFileChanged
 * through the sink, where times are compared, reimport is called and the views are refreshed once
 * at the end. connectLinkedFileWatcher hooks this into the element model and the project reset,
 * and releaseFileWatcher undoes it.
 */
#include "model/linkedFileWatch.h"

#include <sys/stat.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <map>
#include <set>
#include <vector>

#include "model/debug_log.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"

namespace {

// The file's path is the key of watchedFiles and so is not repeated here. project and engine are
// plain pointers, so an entry must be gone before they are; clearFileWatches drops the entries at
// a project reset.
struct watchedFile {
    uint32_t uid;          // the element imported from the file
    projectData *project;  // whose tree holds it
    engineInitData *engine;
    wxString directory;
    int64_t modified;  // nanoseconds since the epoch; 0 while the file is missing
};

// Receives the watcher's events in the GUI thread.
class watchEventSink : public wxEvtHandler {
  public:
    watchEventSink() { Bind(wxEVT_FSWATCHER, &watchEventSink::onEvent, this); }

  private:
    void onEvent(wxFileSystemWatcherEvent &event) {
        const int kinds = wxFSW_EVENT_CREATE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY;
        if (!(event.GetChangeType() & kinds)) return;
        onWatchedFileChanged(event.GetPath().GetFullPath());
        // A rename carries two paths. The old one lets an entry whose file moved away fall to 0,
        // the new one catches a finished file that was moved into a linked folder from elsewhere.
        if (event.GetChangeType() == wxFSW_EVENT_RENAME) onWatchedFileChanged(event.GetNewPath().GetFullPath());
    }
};

// Created at the first call, which C++ makes safe between threads, and kept until the process
// ends.
ruvoMutex *watchMutex() {
    static ruvoMutex *mutex = ruvo_thread_mutex_create();
    return mutex;
}

std::map<wxString, watchedFile> watchedFiles;
std::set<wxString> watchedDirectories;
watchEventSink *sink = nullptr;
wxFileSystemWatcher *fileWatcher = nullptr;
bool watcherMade = false;  // a watch was asked for since start or the last release
linkedFileReimportFn reimport = nullptr;

// Returns 0 when stat fails, the same value that marks a missing file. The seconds are widened
// before the multiplication so that it is done in 64 bits: 1 s and 5 ns give 1000000005.
int64_t modificationTime(const wxString &path) {
    struct stat info;
    if (stat(path.utf8_str(), &info) != 0) return 0;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Gives "/a/b" for "/a/b/part", without a trailing separator. The results are compared as text.
wxString directoryOf(const wxString &path) { return wxFileName(path).GetPath(wxPATH_GET_VOLUME); }

// GUI thread: the platform's watcher exists only where an event loop runs.
void watchDirectory(const wxString &directory) {
    ruvoMutexLocker lock(watchMutex());
    // This may run late through CallAfter. If releaseFileWatcher came in between, watcherMade is
    // false and no new watcher is made.
    if (!watcherMade || watchedDirectories.count(directory)) return;
    wxLogNull quiet;  // a folder that cannot be watched is logged here, not shown
    if (!fileWatcher) {
        sink = new watchEventSink();
        fileWatcher = new wxFileSystemWatcher();
        fileWatcher->SetOwner(sink);
    }
    // DirName takes the whole string as a folder; the plain constructor would take its last part
    // for a file name.
    const wxFileName dir = wxFileName::DirName(directory);
    // Only a folder that was really added is remembered, so a failed one is tried again with the
    // next file registered in it.
    if (fileWatcher->Add(dir, wxFSW_EVENT_CREATE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY))
        watchedDirectories.insert(directory);
    else
        writeLog(5, "Linked files: folder %s cannot be watched", static_cast<const char *>(directory.utf8_str()));
}

// Called with the watch mutex held, so the order of locks is watch mutex first, entityMutex
// second. Code that takes both must keep to it.
entityBase *findElement(const watchedFile &entry) {
    if (!entry.project || !entry.project->rootGroup || entry.uid == 0) return nullptr;
    ruvoMutexLocker lock(entry.project->entityMutex);
    return entry.project->rootGroup->findByUid(entry.uid, false);
}

void hostAddFileWatch(const wxString &path, entityBase *element) { addFileWatch(nullptr, path, element); }

}  // namespace

void connectLinkedFileWatcher() {
    entityHost.addFileWatch = &hostAddFileWatch;
    projectServices.clearFileWatches = &clearFileWatches;
}

void setLinkedFileReimport(linkedFileReimportFn fn) {
    ruvoMutexLocker lock(watchMutex());
    reimport = fn;
}

int addFileWatch(void *, const wxString &path, entityBase *element) {
    if (path.empty() || !element) return RUVO_OK;
    const wxString directory = directoryOf(path);
    {
        ruvoMutexLocker lock(watchMutex());
        // Must be set before watchDirectory runs, which otherwise returns at once.
        watcherMade = true;
        // A second registration must not renew the stored time: a change not yet imported would
        // then go unnoticed.
        if (watchedFiles.count(path) == 0)
            watchedFiles[path] = watchedFile{element->uid, element->project, element->engine, directory,
                                             modificationTime(path)};
    }
    // The lock was released with the block above because watchDirectory takes it itself. The
    // queued call holds its own copy of directory, as it runs after this function has returned.
    // Without an application object only the table entry is made.
    if (wxThread::IsMain())
        watchDirectory(directory);
    else if (wxTheApp)
        wxTheApp->CallAfter([directory] { watchDirectory(directory); });
    return RUVO_OK;
}

int removeFileWatch(void *, const wxString &path) {
    ruvoMutexLocker lock(watchMutex());
    if (!watcherMade) return RUVO_ERROR_NOT_APPLICABLE;
    watchedFiles.erase(path);
    return RUVO_OK;
}

// The watcher and its sink stay for the files registered next; only their contents go. The folder
// set must be emptied along with RemoveAll, or watchDirectory would take the folders for watched
// and not add them again.
void clearFileWatches() {
    ruvoMutexLocker lock(watchMutex());
    if (!watcherMade) return;
    if (fileWatcher) {
        wxLogNull quiet;
        fileWatcher->RemoveAll();
    }
    watchedDirectories.clear();
    watchedFiles.clear();
}

void releaseFileWatcher() {
    // Each hook is cleared only while it still points here, so one that was set to another
    // function stays.
    if (entityHost.addFileWatch == &hostAddFileWatch) entityHost.addFileWatch = nullptr;
    if (projectServices.clearFileWatches == &clearFileWatches) projectServices.clearFileWatches = nullptr;
    ruvoMutexLocker lock(watchMutex());
    // The watcher goes before the sink, since the sink is the owner its events are sent to.
    delete fileWatcher;
    fileWatcher = nullptr;
    delete sink;
    sink = nullptr;
    watchedDirectories.clear();
    watchedFiles.clear();
    watcherMade = false;
}

void onWatchedFileChanged(const wxString &path) {
    // Held to the end of the function, through reimport and the refresh as well. Neither may wait
    // for another thread that needs this lock.
    ruvoMutexLocker lock(watchMutex());
    // inotify names the changed file; a folder event names the folder itself.
    const wxString directory = directoryOf(path);
    bool refreshed = false;
    for (auto &item : watchedFiles) {
        watchedFile &entry = item.second;
        if (entry.directory != directory && entry.directory != path) continue;
        if (!wxFileName::FileExists(item.first)) {
            // Once the file is back, its time differs from 0 and it is imported again, even if it
            // is as old as before.
            entry.modified = 0;
            continue;
        }
        // Taken before the import: a file that changes again while it is being read shows a
        // different time at the next event. The test is for difference, not for newer, so an older
        // copy put back counts too, while repeated events for one save are dropped.
        const int64_t modified = modificationTime(item.first);
        if (modified == entry.modified) continue;
        entityBase *element = findElement(entry);
        if (!element) continue;  // deleted meanwhile: nothing to import into
        if (!reimport) continue;
        const int rc = reimport(&element, entry.project, entry.engine);
        if (rc != RUVO_OK) {
            // The old time stays, so the next change tries again.
            writeLog(5, "Linked file %s: re-import failed (%d)", static_cast<const char *>(item.first.utf8_str()), rc);
            continue;
        }
        entry.modified = modified;
        // The re-import may have put a new element in place of the old one; the entry has to
        // follow its uid or the next change would find nothing.
        if (element) entry.uid = element->uid;
        refreshed = true;
    }
    if (refreshed && entityHost.refreshViews) entityHost.refreshViews(0, 0);
}

size_t watchedFileCount() {
    ruvoMutexLocker lock(watchMutex());
    return watchedFiles.size();
}
