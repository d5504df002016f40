// Watching linked files: a primary element imported from a file with the
// watch flag is imported again when another program changes that file.
// The engine watches the folders of the linked files (the platform reports
// changes per folder), compares each linked file's modification time when
// its folder reports a change, and hands an element whose file changed to
// the re-import.
//
// Entries name their element by uid, never by pointer: an element deleted
// meanwhile (by the user, by an undo) is simply skipped, and one that a
// load replaced is found again.
//
// The table and the watcher are guarded by one lock; events arrive in the
// GUI thread, files may be registered from any thread.
#pragma once

#include <wx/string.h>

#include <cstdint>

class entityBase;
struct engineInitData;
struct projectData;

// Imports element again from its import source. The function may replace
// the element (it then stores the new one in *element); 1 when the element
// is up to date with its file.
typedef int (*linkedFileReimportFn)(entityBase **element, projectData *project, engineInitData *engine);

// The re-import the importers provide (null: changes are noticed but
// nothing is imported).
void setLinkedFileReimport(linkedFileReimportFn fn);

// Serves the element model's watch requests and the project reset's
// clearing (the view switcher, while it exists).
void connectLinkedFileWatcher();

// Registers the linked file of element; a path that is registered already
// keeps its first element. Returns 1.
int addFileWatch(void *unused, const wxString &path, entityBase *element);
// Forgets the file (its folder stays watched): 1, or 24 while nothing was
// ever watched.
int removeFileWatch(void *unused, const wxString &path);
// Forgets every file and every folder (each project reset).
void clearFileWatches();
// Stops watching, releases the watcher and stops serving (exit).
void releaseFileWatcher();

// A change that the platform reported for path (a file, or a watched
// folder): every linked file in that folder whose modification time moved
// is imported again; only a successful re-import records the new time.
void onWatchedFileChanged(const wxString &path);

// Number of registered files (tests, bug report).
size_t watchedFileCount();
