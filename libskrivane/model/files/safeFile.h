// Replacing a file safely: the data go to a temporary file beside the target,
// which is renamed over it only when everything was written. A failure leaves
// the previous file as it was.
#pragma once

#include <sys/types.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>

// Every save first removes what saves of the same target killed before
// their rename left behind: "<target>.tmp" and six letters or digits, regular
// files of this user, older than this and not being written.
constexpr long kStaleTemporarySeconds = 60;

// Writes size bytes to path with the permission bits mode (0600: owner only).
// 1, 18 when the temporary file cannot be created, 20 when writing, flushing
// or renaming fails.
int replaceFileContents(const wxString &path, const void *data, size_t size, mode_t mode);

// What writes a file's contents into the open descriptor it is given, from
// its start: 1, or the code the save then returns (11 out of memory, 20 a
// write that failed).
using fileFiller = std::function<int(int fd)>;

// replaceFileContents for contents that are written as they are made, so
// that a large file never stands whole in memory: fill writes them into the
// temporary file. 1, 18, 20 or fill's code; on failure the previous file
// stays as it was.
int replaceFileStreamed(const wxString &path, mode_t mode, const fileFiller &fill);

// A scratch file: one that only this process reads, in a folder that is
// its own, and that no crash needs to keep (undo snapshots). It is written
// in place at path with the permission bits mode, without the temporary
// file and the flush to disk that a user's file is owed; a failure removes
// it. 1, 18 when it cannot be created, 20 or fill's code.
int writeScratchFile(const wxString &path, mode_t mode, const fileFiller &fill);

// The two halves of replaceFileContents, for writers that do more between
// them. writeTemporaryFile writes a new file beside path (its name into
// *tempPath): 1, 18 or 20, and nothing is left behind on failure.
int writeTemporaryFile(const wxString &path, const void *data, size_t size, mode_t mode, std::string *tempPath);
// Renames the temporary file over path: 1, or 20 (the temporary file is then
// removed).
int commitTemporaryFile(const std::string &tempPath, const wxString &path);
// Removes a temporary file that is not wanted after all.
void discardTemporaryFile(const std::string &tempPath);
