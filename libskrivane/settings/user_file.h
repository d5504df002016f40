// The user file "skrvhome.rtdat" (backup "skrvhome.rtbak") in the user
// configuration directory: a "FORM"/"APRT" container with one "USDA" chunk
// of 520-byte account records.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class UserList;

constexpr size_t kUserRecordSize = 520;

// Reads the accounts into the global user list (created when missing); true
// when a "USDA" chunk was read. Passwords still held in the clear are hashed
// at once and the file is written again without them.
bool readUserFile();
// Reads the accounts of the file at path into list; true when a "USDA"
// chunk was read. *upgraded (may be null) tells whether clear passwords were hashed.
bool readUserFileAt(const wxString &path, UserList &list, bool *upgraded);
// Writes the global user list to the user file (temporary file, then
// rename; the backup is removed). 1, 18 or 20.
int writeUserFile();
// Writes list as a user file at path; 1, 18 or 20.
int writeUserFileAt(const wxString &path, UserList &list);
// The path of the user file, or of its backup when that exists.
wxString userFilePath(bool preferBackup);
