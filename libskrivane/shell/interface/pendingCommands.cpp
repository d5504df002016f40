/*
 * Gives commands without a working function one common answer. commandNotAvailable counts the
 * call, remembers the id, looks up a readable name through menuCommandName, then reports to the
 * log, the status bar and the switcher in that order. The count and the last id are atomics shared
 * with the two getters at the end, so these can be read from another thread without a lock.
 */
#include "shell/interface/pendingCommands.h"

#include <atomic>
#include <map>

#include "model/debug_log.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"

namespace {

std::atomic<int> answered{0};
std::atomic<int> lastId{0};

// The table is built at the first call, so it does not depend on the order in which globals are
// set up. Later calls only read it. If two ids ever had the same value, the map would keep the row
// listed first.
const std::map<int, const char *> &names() {
    static const std::map<int, const char *> table = {
        {ID_MAINWIN_SAVEASEXT, "ID_MAINWIN_SAVEASEXT"},
        {ID_MAINWIN_IMPORT, "ID_MAINWIN_IMPORT"},
        {ID_MAINWIN_INSERT, "ID_MAINWIN_INSERT"},
        {ID_MAINWIN_PROC_START, "ID_MAINWIN_PROC_START"},
        {ID_MAINWIN_PROC_OPEN_DEVS, "ID_MAINWIN_PROC_OPEN_DEVS"},
        {ID_MAINWIN_PROC_CLOSE_DEVS, "ID_MAINWIN_PROC_CLOSE_DEVS"},
        {ID_MAINWIN_PROC_MARKSTART, "ID_MAINWIN_PROC_MARKSTART"},
        {ID_MAINWIN_PROC_MARKONCE, "ID_MAINWIN_PROC_MARKONCE"},
        {ID_MAINWIN_PROC_MARKSILENT, "ID_MAINWIN_PROC_MARKSILENT"},
        {ID_MAINWIN_PROC_MARKSILENT_NONMODAL, "ID_MAINWIN_PROC_MARKSILENT_NONMODAL"},
        {ID_MAINWIN_PROC_MARK_WRITE_DATA, "ID_MAINWIN_PROC_MARK_WRITE_DATA"},
        {ID_MAINWIN_PROC_SEND_WRITE_DATA, "ID_MAINWIN_PROC_SEND_WRITE_DATA"},
        {ID_MAINWIN_PROC_SCANNER_STATE, "ID_MAINWIN_PROC_SCANNER_STATE"},
        {ID_MAINWIN_DEFAULT_CONFIG, "ID_MAINWIN_DEFAULT_CONFIG"},
        {ID_MAINWIN_LOAD_DEFAULT_CONFIG, "ID_MAINWIN_DEFAULT_CONFIG"},
        {ID_MAINWIN_CALIB_CAMERA, "ID_MAINWIN_CALIB_CAMERA"},
        {ID_MAINWIN_TEACH_FIDU, "ID_MAINWIN_TEACH_FIDU"},
        {ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA, "ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA"},
        {ID_MAINWIN_PROC_MARKONCE_LOOP, "ID_MAINWIN_PROC_MARKONCE_LOOP"},
        {ID_MAINWIN_CROP_CAMERA, "ID_MAINWIN_CROP_CAMERA"},
        {ID_MAINWIN_PROC_MARKONCE_SELECTED, "ID_MAINWIN_PROC_MARKONCE_SELECTED"},
        {ID_MAINWIN_PROC_MARK_PILOT, "ID_MAINWIN_PROC_MARK_PILOT"},
        {ID_MAINWIN_PROC_MARK_PILOT_SILENT, "ID_MAINWIN_PROC_MARK_PILOT_SILENT"},
        {ID_MAINWIN_LOADHWCONFIG, "ID_MAINWIN_LOADHWCONFIG"},
        {ID_MAINWIN_LOADVECDATA, "ID_MAINWIN_LOADVECDATA"},
        {ID_MAINWIN_SAVEHWCONFIG, "ID_MAINWIN_SAVEHWCONFIG"},
        {ID_MAINWIN_SAVEVECDATA, "ID_MAINWIN_SAVEVECDATA"},
        {ID_MAINWIN_PROC_MARKONCE_LOOP_SILENT, "ID_MAINWIN_PROC_MARKONCE_LOOP_SILENT"},
        {ID_MAINWIN_PROC_MARKLOOP_SIMPLE, "ID_MAINWIN_PROC_MARKLOOP_SIMPLE"},
        {ID_MAINWIN_PROC_TOGGLE_LASER, "ID_MAINWIN_PROC_TOGGLE_LASER"},
        {ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA, "ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA"},
        {ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA, "ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA"},
        {ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA, "ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA"},
        {ID_MAINWIN_LOADPENS, "ID_MAINWIN_LOADPENS"},
        {ID_MAINWIN_OPEN, "wxID_OPEN"},
        {ID_MAINWIN_NEW, "wxID_NEW"},
        {ID_MAINWIN_SAVE, "wxID_SAVE"},
        {ID_MAINWIN_SAVEAS, "wxID_SAVEAS"},
        {ID_MAINWIN_EXIT, "wxID_EXIT"},
        {ID_MAINWIN_UNDO, "wxID_UNDO"},
        {ID_MAINWIN_REDO, "wxID_REDO"},
        {ID_MAINWIN_ABOUT, "wxID_ABOUT"},
    };
    return table;
}

}  // namespace

// An id outside the table comes back as its decimal digits, so the log line still identifies the
// command.
wxString menuCommandName(int id) {
    const auto it = names().find(id);
    return it != names().end() ? wxString(it->second) : wxString::Format("%d", id);
}

void commandNotAvailable(int id) {
    ++answered;
    lastId = id;
    const wxString name = menuCommandName(id);
    // utf8_str returns a buffer object, which cannot go through variable arguments as a %s string,
    // hence the cast. The buffer lives until the end of this statement, long enough for the call.
    writeLog(1, "Menu %s not available yet", static_cast<const char *>(name.utf8_str()));
    // Without a main window and a status bar there is nowhere to show the text, and only the log
    // tells of the command.
    if (mainWindowPtr || shellLayout.statusBar) setStatusText(translate("This function is not available yet"), false);
    // A waiting host loops until the result is no longer negative, and runMenuCommandNow fills in
    // RUVO_OK only while it still is. Storing the error here, before the handler returns, keeps
    // the command from being reported as done.
    if (switcherPtr) switcherPtr->setCommandResult(RUVO_ERROR_NOT_SUPPORTED);
}

int notAvailableCount() { return answered; }
int lastNotAvailableId() { return lastId; }
