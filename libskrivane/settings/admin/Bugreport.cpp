/*
 * Gathers logs, settings, crash dumps, pictures and the current project into one zip archive that
 * the user can mail. generate() asks for consent and a path, then calls writeArchive(), which adds
 * the entries in a fixed order through small helpers. These helpers also return true when a source
 * is missing, so false means that the archive itself could not be written; that result skips the
 * remaining entries and finally removes the file. The free functions pass text and the last import
 * path to the connected report under one shared lock.
 */
#include "settings/admin/Bugreport.h"

#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "dialogs/DlgBase.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/projectNotices.h"
#include "model/error_text.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "settings/admin/adminServices.h"
#include "model/engine_init_data.h"

#ifndef SKRV_VERSION_TEXT
// Used only when the build does not define the version text itself.
#define SKRV_VERSION_TEXT "0.1.0"
#endif

// The source of the time in the proposed file name. It is a replaceable function, so a caller can
// set a fixed time and get a predictable name.
std::function<wxDateTime()> Bugreport::clock = [] { return wxDateTime::Now(); };

namespace {

// Guards the pointer and also every call made through it by the functions below.
std::mutex engineReportLock;
Bugreport *engineReport = nullptr;

}  // namespace

// Passing null disconnects the report, after which the notices are dropped. As the lock is held
// during each forwarded call, no such call is still running in the former report once this
// returns.
void connectBugreport(Bugreport *report) {
    std::lock_guard<std::mutex> lock(engineReportLock);
    engineReport = report;
}

void setBugreportLastImportFile(const wxString &path) {
    std::lock_guard<std::mutex> lock(engineReportLock);
    if (engineReport) engineReport->setLastImportFile(path);
}

namespace {
// The import names the file it is about to read through the model, which
// cannot name the bug report; registered when the library loads.
const bool importNoticeRegistered = (projectNotices().lastImportFile = setBugreportLastImportFile, true);
}  // namespace

// The mutex is not recursive: Bugreport::appendText() must not call back into this function or the
// two above, or the thread would block on itself.
void appendBugreportText(const wxString &text) {
    std::lock_guard<std::mutex> lock(engineReportLock);
    if (engineReport) engineReport->appendText(text);
}

namespace {

// Where the card information of a head names a file of the card.
constexpr size_t CARD_INFO_FILE_AT = 276;
// Together with the offset this covers bytes 276 to 530 of a head's card information.
constexpr size_t CARD_INFO_FILE_SIZE = 255;
// Files larger than this are not copies worth mailing; a settings file is
// a few kilobytes.
constexpr size_t SETTINGS_COPY_LIMIT = 1u << 20;

// The folder the pictures of one archive pass through: a fresh folder of the
// user's own in the temporary folder, so that no other process can put a
// file in its place or read it, and two reports never meet.
class privateTempFolder {
  public:
    // mkdtemp() replaces the six X in place, hence the writable copy with its own terminating
    // zero. If it fails, m_path stays empty, ok() is false, and the report goes on without the
    // pictures that need a file here.
    privateTempFolder() {
        std::string pattern = (wxFileName::GetTempDir() + "/skrvbugXXXXXX").utf8_string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) m_path = wxString::FromUTF8(buffer.data());
    }
    // Removes the folder with whatever is left in it, such as a half-written picture whose
    // producer reported failure.
    ~privateTempFolder() {
        if (!m_path.empty()) wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
    }
    bool ok() const { return !m_path.empty(); }
    wxString file(const char *name) const { return joinPath(m_path, name); }

  private:
    wxString m_path;
};

// The archive's file. Every write must land whole: a short write (a full
// disk, a file-size limit) is a failure, as is a failed flush when the file
// is closed, so that a cut archive is never reported as written.
class checkedFileStream : public wxOutputStream {
  public:
    explicit checkedFileStream(const wxString &path) {
        // A newly created archive is readable by its owner alone, and O_CLOEXEC keeps the
        // descriptor out of programs started meanwhile.
        m_fd = ::open(path.utf8_str().data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_fd < 0) m_lasterror = wxSTREAM_WRITE_ERROR;
    }
    ~checkedFileStream() override { closeFile(); }
    bool IsOk() const override { return m_fd >= 0 && m_lasterror == wxSTREAM_NO_ERROR; }
    // Flushes and closes; false when anything written was lost.
    bool closeFile() {
        // Only the first call on an open file can report success. The destructor's later call ends
        // here because m_fd is already -1.
        if (m_fd < 0) return false;
        // An earlier write error skips the fsync, but the descriptor is closed below in any case.
        bool ok = m_lasterror == wxSTREAM_NO_ERROR && ::fsync(m_fd) == 0;
        if (::close(m_fd) != 0) ok = false;
        m_fd = -1;
        return ok;
    }

  protected:
    // write() may take fewer bytes than asked, so the rest is offered again from where it stopped.
    // If 4096 bytes are wanted and 1000 are taken, the next round offers 3096.
    size_t OnSysWrite(const void *buffer, size_t size) override {
        const char *at = static_cast<const char *>(buffer);
        size_t done = 0;
        while (m_fd >= 0 && done < size) {
            const ssize_t n = ::write(m_fd, at + done, size - done);
            // A signal interrupted the call before any byte was written, so the same range is
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            // Zero counts as an error too; otherwise a file that accepts nothing would keep the
            // loop running forever.
            if (n <= 0) {
                m_lasterror = wxSTREAM_WRITE_ERROR;
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }
    wxFileOffset OnSysTell() const override { return m_fd >= 0 ? ::lseek(m_fd, 0, SEEK_CUR) : wxInvalidOffset; }

  private:
    int m_fd = -1;
};

// Reads a whole file into memory. It returns false if the file cannot be opened, fails while being
// read or exceeds the limit; after the last two, bytes holds only a part and must not be used.
bool readSmallFile(const wxString &path, std::vector<uint8_t> *bytes, size_t limit) {
    FILE *file = ruvo_util_open_regular_file(path.utf8_str().data());
    if (!file) return false;
    bytes->clear();
    uint8_t block[16384];
    size_t got;
    bool ok = true;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // Checked before the block is appended, so the vector never grows past the limit. A file
        // of exactly 1048576 bytes, 64 full blocks, still passes with SETTINGS_COPY_LIMIT, and one
        // byte more is refused.
        if (bytes->size() + got > limit) {
            ok = false;
            break;
        }
        bytes->insert(bytes->end(), block, block + got);
    }
    if (std::ferror(file)) ok = false;
    std::fclose(file);
    return ok;
}

// An empty folder puts the entry at the top level of the archive.
wxString entryName(const wxString &folder, const wxString &name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Writes bytes as one entry; false when the archive could not be written.
bool addBytes(wxZipOutputStream &zip, const wxString &name, const void *data, size_t size, const wxDateTime &time) {
    // PutNextEntry() takes ownership of the entry, so it must not be deleted here, even on
    // failure.
    auto *entry = new wxZipEntry(name, time, static_cast<wxFileOffset>(size));
    if (!zip.PutNextEntry(entry)) return false;
    // Empty data still gives an entry, just one without content.
    if (size) zip.Write(data, size);
    if (!zip.IsOk()) return false;
    return zip.CloseEntry();
}

// Falls back to the current time, since an entry needs a valid one.
wxDateTime modificationTime(const wxString &path) {
    wxDateTime time = wxFileName(path).GetModificationTime();
    return time.IsValid() ? time : wxDateTime::Now();
}

// The machine-settings file as it stands on disk, but with the MQTT
// password zeroed: the archive is meant to be mailed.
bool addMachineSettingsCopy(wxZipOutputStream &zip, const wxString &folder, const wxString &path) {
    std::vector<uint8_t> bytes;
    // A settings file that is absent, unreadable or too large is left out without failing the
    // report.
    if (!readSmallFile(path, &bytes, SETTINGS_COPY_LIMIT)) return true;
    const size_t at = offsetof(machineSettings, mqttPassword);
    // The length is clamped because the file may be shorter than the structure. If it ends 10
    // bytes into the password field, just those 10 bytes are zeroed; if it ends before the field,
    // nothing is touched.
    if (bytes.size() > at) std::memset(bytes.data() + at, 0, std::min(sizeof(machineSettings::mqttPassword), bytes.size() - at));
    wxString dir, name;
    ruvo_path_split(path, dir, name);
    return addBytes(zip, entryName(folder, name), bytes.data(), bytes.size(), modificationTime(path));
}

// Crash dumps whose names point at one of our programs.
std::vector<wxString> dumpNames(const engineInitData *init, bool sintering, bool withSiblings) {
    // These are matched as case-sensitive parts of a file name, which is why some appear in both
    // spellings.
    std::vector<wxString> names = {"Tarvisk", "Skrivane", "Quenfold", "skrivane", "tarvisk"};
    // The running program's own name, without folder and extension, covers a renamed executable.
    // It may repeat a name of the list, which does no harm as addDumps() stops at the first match.
    const wxString exe = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName();
    if (!exe.empty()) names.push_back(exe);
    if (sintering) names.push_back("Pelmora");
    if (withSiblings && init && (init->showUI & 0x8)) {
        names.push_back("SkrivaneView");
        names.push_back("SkrivaneCam");
    }
    return names;
}

bool addDumps(wxZipOutputStream &zip, const wxString &folder, const wxString &dir, const std::vector<wxString> &names) {
    if (!wxDir::Exists(dir)) return true;
    // Keeps wxWidgets from showing its own messages about a folder that cannot be listed; such a
    // folder simply adds nothing.
    wxLogNull quiet;
    wxDir walk(dir);
    if (!walk.IsOpened()) return true;
    wxString file;
    std::vector<wxString> files;
    for (bool more = walk.GetFirst(&file, wxEmptyString, wxDIR_FILES); more; more = walk.GetNext(&file))
        for (const wxString &name : names)
            if (file.Contains(name)) {
                // Leaving the inner loop at the first match keeps a dump from being listed, and so
                // archived, twice when several names fit.
                files.push_back(file);
                break;
            }
    for (const wxString &name : files)
        if (!addFileToArchive(zip, folder, joinPath(dir, name), wxString())) return false;
    return true;
}

// Adds a picture that a producer writes to a file of the private folder.
bool addPicture(wxZipOutputStream &zip, const privateTempFolder &temp, const char *name,
                bool (*produce)(const wxString &path)) {
    // A missing producer, a missing temporary folder or a picture that could not be made all count
    // as success: the report is just written without that picture.
    if (!produce || !temp.ok()) return true;
    const wxString path = temp.file(name);
    if (!produce(path)) return true;
    const bool ok = addFileToArchive(zip, wxString(), path, name);
    wxRemoveFile(path);
    return ok;
}

}  // namespace

// Copies one file into the archive under the given name, or under its own when name is empty. An
// empty path or a file that cannot be opened is skipped and returns true.
bool addFileToArchive(wxZipOutputStream &zip, const wxString &folder, const wxString &path, const wxString &name) {
    if (path.empty()) return true;
    FILE *file = ruvo_util_open_regular_file(path.utf8_str().data());
    if (!file) return true;
    wxString entry = name;
    if (entry.empty()) {
        wxString dir;
        ruvo_path_split(path, dir, entry);
    }
    // The length is found by seeking to the end, because the entry is described before its data is
    // written. If it cannot be told, the size is left open.
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    auto *zipEntry = new wxZipEntry(entryName(folder, entry), modificationTime(path), length < 0 ? wxInvalidOffset : length);
    bool ok = zip.PutNextEntry(zipEntry);
    // The file passes through in blocks, so large logs and dumps need no matching amount of
    // memory.
    uint8_t block[65536];
    size_t got;
    while (ok && (got = std::fread(block, 1, sizeof block, file)) > 0) {
        zip.Write(block, got);
        ok = zip.IsOk();
    }
    std::fclose(file);
    return ok && zip.CloseEntry();
}

Bugreport::Bugreport(engineInitData *init) : init(init) {
    // The version becomes the first line of the statistics, ahead of anything appended later.
    appendText(wxString::Format("Skrivane %s", SKRV_VERSION_TEXT));
}

void Bugreport::appendText(const wxString &text) { statisticsText += text + "\r\n"; }

// The fields run from year to minute, so names sort by time. Two reports within the same minute
// get the same name, and the save dialog then asks before overwriting.
wxString Bugreport::proposedName(const wxDateTime &when) {
    return "bug_" + when.Format("%Y_%m_%d_%H_%M") + ".zip";
}

// The sintering edition is told by the low two bits of the internal flags;
// the user-interface switches have bit 0x1 set by default and say nothing
// about the edition.
bool Bugreport::isSinteringEdition() const { return init && (init->intFlags & 3) == 1; }

wxString Bugreport::archiveComment() const {
    return isSinteringEdition() ? "Pelmora3D debug archive" : "Skrivane debug archive";
}

// Works on a copy, so that writing several archives does not pile up version lines in
// statisticsText. Heads and axes without a version are left out, as are all of them when no engine
// exists; head 0 gives a line starting with "SCN0".
wxString Bugreport::statisticsWithVersions() const {
    wxString text = statisticsText;
    if (init && !init->appVersion.empty()) text += "\r\nAPPVERSION " + init->appVersion;
    if (dataProcessing *engine = dataProcessingPtr) {
        for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
            const char *version = engine->getHeadVersion(head);
            if (version && *version) text += wxString::Format("\r\nSCN%d %s", head, version);
        }
        for (int axis = 0; axis < 2; ++axis) {
            const char *version = engine->getAxisVersion(axis);
            if (version && *version) text += wxString::Format("\r\nMOT%d %s", axis, version);
        }
    }
    return text;
}

// Writes the archive to path and returns RUVO_OK or RUVO_ERROR_WRITE_FILE. Both project and
// progress may be empty: without a project the parts taken from it are skipped. The reported steps
// only rise, up to kProgressRange.
int Bugreport::writeArchive(const wxString &path, projectData *project, const std::function<void(int)> &progress) {
    auto step = [&](int value) {
        if (progress) progress(value);
    };
    writeLog(1, "Generating bugreport %.250s", path.ToAscii().data());
    bool ok;
    {
        wxLogNull quiet;
        // Declared before the zip stream and in an outer block, because the zip stream writes
        // through it and must be finished first.
        checkedFileStream file(path);
        ok = file.IsOk();
        if (ok) {
            wxZipOutputStream zip(file, 9, wxConvUTF8);
            zip.SetComment(archiveComment());
            ok = zip.IsOk();
            const wxString config = userConfigDir();

            // The log is closed so that its last lines are on disk.
            const bool logWasOpen = isLogOpen();
            if (logWasOpen) closeLog();
            if (project)
                for (int head = 0; ok && head < SKRV_HEAD_COUNT; ++head) {
                    // Heads whose card state is zero have no card file to add.
                    if (!project->cardState[head]) continue;
                    const wxString card = ruvo_unicode_charToStringASCII(
                        reinterpret_cast<const char *>(project->cardInfo[head] + CARD_INFO_FILE_AT), CARD_INFO_FILE_SIZE);
                    ok = addFileToArchive(zip, "data", card, wxString());
                }
            for (const char *log : {"skrvlog", "skrvlog1", "skrvlog2", "skrvlog3"})
                if (ok) ok = addFileToArchive(zip, "data", joinPath(config, log), wxString());
            // Reopened even when adding a log failed, and only if it was open before, so the
            // report leaves the logging state as it found it.
            if (logWasOpen) reopenLog();
            step(3);

            if (ok) ok = addFileToArchive(zip, "data", joinPath(config, ".corrui"), wxString());
            if (ok && !lastImportFile.empty()) ok = addFileToArchive(zip, "data", lastImportFile, wxString());
            step(5);

            // GetPath() drops the last component, the program's own data folder, so the dump
            // folders are looked for beside it.
            const wxString dumpRoot = wxFileName(wxStandardPaths::Get().GetUserLocalDataDir()).GetPath();
            if (ok) ok = addDumps(zip, "crash", joinPath(dumpRoot, "CrashDumps"), dumpNames(init, isSinteringEdition(), true));
            if (ok) ok = addDumps(zip, "mcrash", joinPath(dumpRoot, "MiniDumps"), dumpNames(init, isSinteringEdition(), false));
            step(8);

            // The user file and its backup hold the password hashes of every
            // account: they stay on the machine.
            if (isSinteringEdition()) {
                if (ok) ok = addMachineSettingsCopy(zip, "data", joinPath(config, ".pelmoraui"));
                for (const char *name : {".pelmoramyui", ".pelmoradefault", ".pelmoraSPLT"})
                    if (ok) ok = addFileToArchive(zip, "data", joinPath(config, name), wxString());
            } else {
                if (ok) ok = addMachineSettingsCopy(zip, "data", joinPath(config, ".skrvui"));
                for (const char *name : {".skrvuiAddHatch", ".skrvuiSPLT", ".skrvuiMOVE"})
                    if (ok) ok = addFileToArchive(zip, "data", joinPath(config, name), wxString());
                if (ok) ok = addFileToArchive(zip, "data", joinPath(config, defaultSettingsFileName), wxString());
            }
            // A settings file of another name is copied the same careful way.
            if (ok && machineSettingsFileName != ".skrvui" && machineSettingsFileName != ".pelmoraui")
                ok = addMachineSettingsCopy(zip, "data", getMachineSettingsPath());
            step(12);

            // Lives until the end of this block, because the window and dialogue pictures further
            // down use the folder too.
            privateTempFolder temp;
            if (ok) ok = addPicture(zip, temp, "video.png", adminHost.saveLiveImage);
            if (ok && project) {
                // Written straight from memory: no copy of the project lies
                // around in the temporary folder.
                drvxProject writer(init);
                std::vector<uint8_t> image;
                // A project that cannot be serialized is left out and the report continues; only a
                // failure to store the finished bytes makes ok false.
                if (writer.writeProjectFile(project, PROJECT_SAVE_ALL, &image) == RUVO_OK)
                    ok = addBytes(zip, "data/sample.skrvp", image.data(), image.size(), wxDateTime::Now());
            }
            if (ok && project) {
                // This path is stored as UTF-32BE, unlike the UTF-16BE fields read further down.
                // The copy gets a fixed entry name, so it can be recognised whatever the project
                // was called.
                const wxString last = ruvo_unicode_charToStringUTF32BE(project->machine.lastProjectPath, 350);
                if (!last.empty()) ok = addFileToArchive(zip, "data", last, "lastprj.skrvp");
            }
            if (ok && adminHost.lastUndoSnapshotPath) {
                const wxString undo = adminHost.lastUndoSnapshotPath();
                if (!undo.empty()) ok = addFileToArchive(zip, "data", undo, "lastundo.skrvp");
            }
            step(16);
            // Up to three further projects can be named for the time before, between and after
            // slices; empty fields are skipped.
            if (project)
                for (const uint8_t *field : {project->settings.processBetweenSlicesProject,
                                             project->settings.processBeforeSlicesProject,
                                             project->settings.processAfterSlicesProject}) {
                    const wxString sub = ruvo_unicode_charToStringUTF16BE(field, 350);
                    if (ok && !sub.empty()) ok = addFileToArchive(zip, "data", sub, wxString());
                }
            step(18);

            if (ok) {
                // The conditions are tested in order, so the picture is requested only when a
                // producer and a folder exist. If it fails, the screenshot of the main view takes
                // its place under the same entry name.
                const bool windowShot = adminHost.saveMainWindowSnapshot &&
                                        temp.ok() && adminHost.saveMainWindowSnapshot(temp.file("window.png"));
                if (windowShot) {
                    ok = addFileToArchive(zip, wxString(), temp.file("window.png"), "window.png");
                    wxRemoveFile(temp.file("window.png"));
                } else {
                    ok = addPicture(zip, temp, "window.png", adminHost.saveMainViewScreenshot);
                }
            }
            if (ok) ok = addPicture(zip, temp, "dialogue.png", &DlgBase::saveSnapshot);
            step(21);

            const wxString statistics = statisticsWithVersions();
            if (ok && !statistics.empty()) {
                // Characters outside ASCII become an underscore, so a name with an umlaut stays
                // readable apart from that letter.
                const wxCharBuffer ascii = statistics.ToAscii('_');
                ok = addBytes(zip, "statistics.txt", ascii.data(), ascii.length(), wxDateTime::Now());
            }
            // Closing writes the central directory: its failure loses the
            // archive as surely as any other.
            if (!zip.Close()) ok = false;
        }
        // Comes after the zip stream is closed, so the central directory is included in the final
        // flush. Errors that show up only now still turn the result into a failure.
        if (!file.closeFile()) ok = false;
    }
    // Reported on failure as well, so that a progress display always reaches its end.
    step(kProgressRange);
    if (!ok) {
        // An incomplete archive is removed, and the quiet block keeps a failed removal from
        // raising a second message.
        wxLogNull quiet;
        if (wxFileExists(path)) wxRemoveFile(path);
        return RUVO_ERROR_WRITE_FILE;
    }
    return RUVO_OK;
}

// Runs the whole dialogue with the user. Nothing is collected before consent is given and a file
// chosen; refusing either returns RUVO_ERROR_STOPPED without an error box. Otherwise the result of
// writeArchive() is returned.
int Bugreport::generate(wxWindow *parent, projectData *project) {
    const wxString warning = translate(
        "This function collects some data which are useful to analyse software problems, but it also contains "
        "several of your local data. This includes your settings, the current project, logfiles that show how you "
        "used the software, screenshots and other things more.\r\n\r\nWhen you send this bugreport to us, you "
        "submit all these probably sensitive and/or personal data.\r\n\r\nBy pressing \"Yes\" you agree that we "
        "use these data for analysis and for further processing. When you do not want to give us the permission to "
        "read, analyse and store these information for some time, please press \"No\" and cancel generation of "
        "this bugreport");
    // Only an explicit Yes goes on; any other answer stops here.
    if (ruvoMessageBox(nullptr, true, warning, translate("Privacy warning"), wxYES_NO | wxICON_WARNING, parent) != wxYES)
        return RUVO_ERROR_STOPPED;
    const wxString path = ruvoFileDialog(parent, translate("Save bugreport file"), lastFolder, proposedName(clock()),
                                         "ZIP|*.zip;*.ZIP|All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) return RUVO_ERROR_STOPPED;
    wxString folder, name;
    ruvo_path_split(path, folder, name);
    // Remembered before writing, so the next save dialog opens in this folder even if the archive
    // fails.
    lastFolder = folder;

    // Stays null when message boxes are disabled, which is why the callback below tests it before
    // each update.
    std::unique_ptr<wxProgressDialog> progress;
    if (isMessageBoxEnabled(init)) {
        wxWindow *main = adminHost.mainWindow ? adminHost.mainWindow() : parent;
        progress.reset(new wxProgressDialog(translate("Generate bugreport"),
                                            translate("Gathering and saving data for bugreport") + "...",
                                            kProgressRange, main, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH));
    }
    const int rc = writeArchive(path, project, [&progress](int step) {
        if (progress) progress->Update(step);
    });
    // The application-modal progress window must be gone before the error box appears, or it could
    // block the box.
    progress.reset();
    if (rc != RUVO_OK) showErrorBox(RUVO_ERROR_WRITE_FILE, nullptr, nullptr, parent, path);
    return rc;
}
