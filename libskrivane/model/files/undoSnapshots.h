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
#include <vector>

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

// Writes the whole project (save flags 7) to path, owner-only, through the
// one safe save. When bytes is not null it receives the file's contents.
// 1; 11 when memory runs out, 16 without project or path, 18 or 20 when the
// file cannot be created or written.
int writeUndoSnapshot(projectData *data, const wxString &path, std::vector<uint8_t> *bytes);

// Reads the snapshot at path and checks its form: 1 with the contents in
// bytes, or the project reader's code (1003 missing, 21 damaged ...).
int readUndoSnapshot(const wxString &path, std::vector<uint8_t> *bytes);

// Empties the project (selection, element tree, settings, pens) and loads
// snapshot into it, uids restored and the user interface told. emptyViews,
// when set, runs after the selection is forgotten and before the elements
// are deleted, so that no view holds one of them afterwards. When the load
// fails and fallback is given, the project is emptied again and fallback
// (the contents it had before) loaded. 1 or the reader's code.
int replaceProjectWithSnapshot(projectData *data, engineInitData *init, const std::vector<uint8_t> &snapshot,
                               const wxString &path, const std::vector<uint8_t> *fallback,
                               const std::function<void()> &emptyViews);
