// Where the editor finds what it ships with, and the temporary table of
// the mark test. Data ("skrv.oem", "icons/", "translations/") lie beside
// the program or, in the build tree's layout, in the library folder beside
// its folder; never in the working directory.
#pragma once

#include <wx/string.h>

namespace tarvisk {

// The folder of the running program.
wxString editorProgramDir();
// relative found beside the program or in ../lib; relative itself when
// neither holds it.
wxString editorDataPath(const wxString &relative);

// Creates one new empty file "<temporary folder>/tarvisk-XXXXXX.skc" that
// no other process can have chosen; its path, or empty when none could be
// created.
wxString createTemporaryTablePath();

// Why a correction file did not load, as one sentence in English (the
// caller translates it): from the file itself where it tells more than the
// code (missing, empty), else from the loader's code (truncated, not a
// correction table, values out of range ...).
wxString correctionLoadFailure(const wxString &path, int code);

}  // namespace tarvisk
