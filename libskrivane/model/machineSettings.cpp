#include "model/machineSettings.h"

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/tokenzr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "model/engine_paths.h"
#include "model/files/safeFile.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

std::set<int> hiddenMenuIds;

namespace {

// Seconds since the epoch when operating time was last counted.
int64_t lastOperatingTimeCount = 0;

constexpr size_t HIDDEN_MENU_FILE_LIMIT = 1 << 20;  // a list of ids, never large

wxString backupPath(const wxString &path) { return path + "bk"; }

enum readResult { READ_MISSING, READ_DAMAGED, READ_OK };

readResult readImage(machineSettings *settings, const wxString &path) {
    const wxScopedCharBuffer name = path.utf8_str();
    FILE *file = ruvo_util_open_regular_file(name.data());
    if (!file) {
        // No file is what a first start finds: nothing to report then.
        if (errno != ENOENT) std::printf("Could not open file %s\r\n", name.data());
        return READ_MISSING;
    }
    size_t got = std::fread(settings, 1, sizeof(machineSettings), file);
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    // Every save writes the whole record: a shorter file was cut off (a full
    // disk, a crash) and its zeros would pass for settings, so the backup
    // is taken in its place. An empty file holds no settings at all (an
    // installer or a user may leave one to say the computer has seen a
    // start): the backup or the defaults are taken without a word.
    if (got == 0 && !readFailed) return READ_DAMAGED;
    if (got < sizeof(machineSettings)) {
        std::printf("Read only %zd of %zd bytes from %s\r\n", static_cast<ssize_t>(got),
                    static_cast<ssize_t>(sizeof(machineSettings)), name.data());
        return READ_DAMAGED;
    }
    return isMachineSettingsValid(settings) ? READ_OK : READ_DAMAGED;
}

void addHiddenList(const int32_t *list, std::set<int> &ids) {
    for (int i = 0; i < HIDDEN_MENU_LIST_SIZE && list[i] != 0; ++i) ids.insert(list[i]);
}

}  // namespace

int64_t getOperatingTimeStamp() { return lastOperatingTimeCount; }
void setOperatingTimeStamp(int64_t seconds) { lastOperatingTimeCount = seconds; }

wxString getMachineSettingsPath() { return joinPath(userConfigDir(), machineSettingsFileName); }

void resetMachineSettings(machineSettings *settings) {
    std::memset(settings, 0, sizeof(machineSettings));
    settings->toolbarColour = MACHINE_TOOLBAR_COLOUR_DEFAULT;
}

bool isMachineSettingsValid(const machineSettings *settings) {
    if (settings->marker != 0 && settings->marker != MACHINE_SETTINGS_MARKER) return false;
    for (const maintenanceRecord &record : settings->maintenance)
        if (record.flags & ~MAINTENANCE_FLAGS_ALLOWED) return false;
    return true;
}

bool loadMachineSettings(machineSettings *settings, bool withHiddenMenuFile) {
    lastOperatingTimeCount = static_cast<int64_t>(std::time(nullptr));
    if (withHiddenMenuFile && hiddenMenuIds.empty()) loadHiddenMenuFile(hiddenMenuIds);
    resetMachineSettings(settings);
    const wxString path = getMachineSettingsPath();
    readResult result = readImage(settings, path);
    if (result == READ_MISSING) {
        resetMachineSettings(settings);
        return false;
    }
    if (result == READ_DAMAGED) {
        resetMachineSettings(settings);
        if (readImage(settings, backupPath(path)) != READ_OK) resetMachineSettings(settings);
    }
    addHiddenList(settings->hiddenMenuIds1, hiddenMenuIds);
    addHiddenList(settings->hiddenMenuIds2, hiddenMenuIds);
    return true;
}

int writeMachineSettingsFile(const engineInitData *init, machineSettings *settings, const wxString &path) {
    if (projectDataPtr && init && !isOperatingTimeCountOff(init)) {
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        settings->operatingSeconds += static_cast<uint32_t>(now - lastOperatingTimeCount);
        lastOperatingTimeCount = now;
    }
    settings->marker = MACHINE_SETTINGS_MARKER;
    // The record holds the MQTT password, so the file is the owner's alone.
    int rc = replaceFileContents(path, settings, sizeof(machineSettings), 0600);
    if (rc == RUVO_ERROR_CREATE_FILE)
        std::printf("Could not create file %s\r\n", path.utf8_str().data());
    else if (rc != RUVO_OK)
        std::printf("Could not write file %s\r\n", path.utf8_str().data());
    return rc;
}

int saveMachineSettings(const engineInitData *init, machineSettings *settings) {
    const wxString path = getMachineSettingsPath();
    int rc = writeMachineSettingsFile(init, settings, path);
    if (rc != RUVO_OK) return rc;
    return writeMachineSettingsFile(init, settings, backupPath(path));
}

bool loadHiddenMenuFile(std::set<int> &ids) {
    return loadHiddenMenuFileAt(joinPath(engineLibraryDir(), "skrvmenu.oem"), ids);
}

bool loadHiddenMenuFileAt(const wxString &path, std::set<int> &ids) {
    wxFile file;
    if (!wxFile::Exists(path) || !file.Open(path)) return false;
    wxFileOffset length = file.Length();
    if (length < 0) return false;
    size_t size =
        static_cast<size_t>(length) < HIDDEN_MENU_FILE_LIMIT ? static_cast<size_t>(length) : HIDDEN_MENU_FILE_LIMIT;
    std::unique_ptr<char[]> bytes(new char[size + 1]);
    ssize_t got = file.Read(bytes.get(), size);
    if (got < 0) return true;
    // The file may come in any of the usual encodings; wxConvAuto looks at
    // its byte-order mark and falls back to UTF-8 and then Latin-1.
    wxString text(bytes.get(), wxConvAuto(), static_cast<size_t>(got));
    wxStringTokenizer lines(text, "\r\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens()) {
        wxString line = lines.GetNextToken();
        line.Trim(true).Trim(false);
        long id = 0;
        if (!line.empty() && line.ToLong(&id, 10) && id >= INT32_MIN && id <= INT32_MAX)
            ids.insert(static_cast<int>(id));
    }
    return true;
}
