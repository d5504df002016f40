// The bug-report archive: one ZIP file with what helps to analyse a problem
// (logs, settings, the project, snapshots, crash dumps and a statistics text).
// The statistics text is collected while the engine runs; the archive is
// written on demand. Secrets stay out: the user file with its password hashes
// is never added, and the copy of the machine settings has its MQTT password
// zeroed.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>

class wxWindow;
class wxZipOutputStream;
struct engineInitData;
struct projectData;

class Bugreport {
  public:
    explicit Bugreport(engineInitData *init);
    virtual ~Bugreport() = default;

    // Appends text and CR LF to the statistics text.
    void appendText(const wxString &text);
    void setLastImportFile(const wxString &path) { lastImportFile = path; }
    const wxString &getLastImportFile() const { return lastImportFile; }

    // Asks for permission and a file name, then writes the archive with a
    // progress dialog. 1; 26 when the user said No or cancelled the file
    // dialog; 20 when the archive could not be written (the error box was
    // shown and no partial file is left).
    int generate(wxWindow *parent, projectData *project);

    // Writes the archive to path without asking. progress (may be empty) is
    // called after each group of entries with the step reached (of
    // kProgressRange). 1, or 20 when any write failed, including the last
    // one when the archive is closed; the partial file is then removed.
    int writeArchive(const wxString &path, projectData *project, const std::function<void(int)> &progress);

    // "bug_<year>_<month>_<day>_<hour>_<minute>.zip" with the calendar year.
    static wxString proposedName(const wxDateTime &when);
    // The clock the proposed name is taken from (tests fix it).
    static std::function<wxDateTime()> clock;

    static constexpr int kProgressRange = 24;

    const wxString &getStatisticsText() const { return statisticsText; }
    const wxString &getLastFolder() const { return lastFolder; }

  private:
    bool isSinteringEdition() const;
    wxString archiveComment() const;
    wxString statisticsWithVersions() const;

    wxString lastFolder;
    wxString statisticsText;
    wxString lastImportFile;
    engineInitData *init;
};

// The bug report of the running engine (the view switcher's): parts that
// know no window tell it what to include through the two calls below, which
// do nothing while none is connected. connectBugreport(null) disconnects.
void connectBugreport(Bugreport *report);
// The data file imported last goes into the archive ("data/<name>").
void setBugreportLastImportFile(const wxString &path);
// A line of the statistics text.
void appendBugreportText(const wxString &text);

// Adds the file at path as folder/name (name empty: the path's file name; an
// empty folder puts it at the root) with its modification time. A file that
// cannot be opened is left out and counts as success; false only when the
// archive could not be written.
bool addFileToArchive(wxZipOutputStream &zip, const wxString &folder, const wxString &path, const wxString &name);
