// Undo and redo snapshots as files: each step is a complete project file
// (settings, pens, uid counter and elements) in a folder that belongs to this
// engine alone. The folder is made on first use with owner-only rights and a
// unique name, so that no other account can plant or read a snapshot and two
// engines never overwrite each other's; it goes when the project that used
// it is released at exit.
//
// A snapshot is read and checked whole before the project it replaces is
// emptied: a damaged or missing snapshot leaves the project as it was.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>

struct engineInitData;
struct projectData;

// The name every snapshot path starts with: the engine's private folder and
// "skcprjdata.tmp". The folder is made on the first call; empty when it
// cannot be made (every snapshot write then fails).
wxString undoSnapshotBasePath();
// The folder of the snapshots, empty while none was made.
wxString undoSnapshotFolder();
// Deletes the snapshot folder with whatever is in it (exit). A later
// undoSnapshotBasePath makes a new one.
void removeUndoSnapshotFolder();

// Undo snapshot number: base followed by the number; a redo snapshot has
// "R" behind the number.
wxString undoSnapshotPath(const wxString &base, size_t number, bool redo);

// Writes the whole project (save flags 7) to path, owner-only, straight into
// the file as the writer makes it: a snapshot is a scratch file of this
// engine's private folder, so neither a copy in memory nor the temporary
// file and flush of a user's save is needed; a failed write leaves no file.
// 1; 11 when memory runs out, 16 without project or path, 18 or 20 when the
// file cannot be created or written.
int writeUndoSnapshot(projectData *data, const wxString &path);

// A snapshot's contents, the file mapped read-only: the bytes stay valid as
// long as this lives, also after the file was removed.
class snapshotContents {
  public:
    snapshotContents() = default;
    ~snapshotContents();
    snapshotContents(const snapshotContents &) = delete;
    snapshotContents &operator=(const snapshotContents &) = delete;

    const uint8_t *data() const { return static_cast<const uint8_t *>(map); }
    size_t size() const { return length; }
    // Lets go of the contents (empty afterwards).
    void reset();

  private:
    friend int readUndoSnapshot(const wxString &path, snapshotContents *contents);
    void *map = nullptr;
    size_t length = 0;
};

// Reads the snapshot at path and checks its form: 1 with the contents, or
// the project reader's code (1003 missing, 21 damaged or empty, 1004 above
// the reader's limit ...), the contents then empty.
int readUndoSnapshot(const wxString &path, snapshotContents *contents);

// Empties the project (selection, element tree, settings, pens) and loads
// snapshot into it, uids restored and the user interface told. emptyViews,
// when set, runs after the selection is forgotten and before the elements
// are deleted, so that no view holds one of them afterwards. When the load
// fails and fallback is given, the project is emptied again and fallback
// (the contents it had before) loaded. 1 or the reader's code.
int replaceProjectWithSnapshot(projectData *data, engineInitData *init, const snapshotContents &snapshot,
                               const wxString &path, const snapshotContents *fallback,
                               const std::function<void()> &emptyViews);
