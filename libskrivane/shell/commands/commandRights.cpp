/*
 * Decides whether a menu command may run by finding its id in one constant table and asking the
 * account code about each right bit the row names. Control runs from the id through findRow to a
 * row, from the row to its mask, and from the mask to rightsHeld. An id without a row gives the
 * mask 0, which passes. Nothing is cached here, so an answer holds only for the moment of the
 * call.
 */
#include "shell/commands/commandRights.h"

#include "model/accounts/user_accounts.h"
#include "model/shellIds.h"

namespace {

constexpr uint32_t EXIT = PRIVILEGE_EXIT_APPLICATION;
constexpr uint32_t SETTINGS = PRIVILEGE_MODIFY_SETTINGS;
constexpr uint32_t EDIT = PRIVILEGE_EDIT_GEOMETRY;
constexpr uint32_t LOAD = PRIVILEGE_LOAD_PROJECT;
constexpr uint32_t SAVE = PRIVILEGE_SAVE_PROJECT;
constexpr uint32_t MARK = PRIVILEGE_CONTROL_MARKING;
constexpr uint32_t PENS = PRIVILEGE_EDIT_PEN_SETTINGS;

// A single command is stored as a range of one id, so findRow needs only one kind of test.
constexpr commandRight menu(int id, uint32_t rights, bool follows = true) { return {id, id, rights, follows}; }
// Both ends belong to the range, which is why the first preset row ends at its first id plus
// PRESET_SHORT_RANGE - 1. Ranges made here always follow the rights.
constexpr commandRight menuRange(int first, int last, uint32_t rights) { return {first, last, rights, true}; }

// The first matching row wins. A command that needs several rights must therefore have them joined
// with | in one row, as a second row for the same id would never be reached. The same goes for an
// id that falls inside a range listed earlier.
const commandRight kTable[] = {
    menu(ID_MAINWIN_EXIT, EXIT),

    menu(ID_MAINWIN_PROJECT_SETTINGS, SETTINGS),
    menu(ID_MAINWIN_PROJECT_SETTINGS_FIRST, SETTINGS),
    menu(ID_MAINWIN_MACHINE_SETTINGS, SETTINGS),
    menu(ID_MAINWIN_ADJUST_PROJECTOR, SETTINGS),
    menu(ID_MAINWIN_FIRMWARE_TOOL, SETTINGS),
    // Writes the project's settings and pens into the default configuration.
    menu(ID_MAINWIN_DEFAULT_CONFIG, SETTINGS | SAVE),

    menu(ID_MAINWIN_PEN_SETTINGS, PENS),

    // Loading into the project: a new project, a whole project, parts of one
    // (settings, payload, pens, the default configuration, a preset), the
    // recent projects and the imports.
    menu(ID_MAINWIN_NEW, LOAD),
    menu(ID_MAINWIN_OPEN, LOAD),
    menuRange(ID_MAINWIN_RECENT_FIRST, ID_MAINWIN_RECENT_LAST, LOAD),
    menu(ID_MAINWIN_LOADHWCONFIG, LOAD),
    menu(ID_MAINWIN_LOADVECDATA, LOAD),
    menu(ID_MAINWIN_LOADPENS, LOAD),
    menu(ID_MAINWIN_LOAD_DEFAULT_CONFIG, LOAD),
    menuRange(ID_MAINWIN_PRESET_FIRST, ID_MAINWIN_PRESET_FIRST + PRESET_SHORT_RANGE - 1, LOAD),
    menuRange(ID_MAINWIN_PRESET_MORE + PRESET_SHORT_RANGE, ID_MAINWIN_PRESET_MORE + 999, LOAD),
    menu(ID_MAINWIN_IMPORT_3D, LOAD),
    menu(ID_MAINWIN_IMPORT_3D_SLICE, LOAD),
    menu(ID_MAINWIN_IMPORT_RASTER, LOAD),
    menu(ID_MAINWIN_IMPORT_2D, LOAD),
    // These also add geometry to what is there.
    menu(ID_MAINWIN_IMPORT, LOAD | EDIT),
    menu(ID_MAINWIN_IMPORT_SLICE, LOAD | EDIT),
    menu(ID_MAINWIN_INSERT, LOAD | EDIT),

    // Writing from the project: the project, its parts, the exports and the
    // project protocol.
    menu(ID_MAINWIN_SAVE, SAVE),
    menu(ID_MAINWIN_SAVEAS, SAVE),
    menu(ID_MAINWIN_SAVEASEXT, SAVE),
    menu(ID_MAINWIN_SAVEHWCONFIG, SAVE),
    menu(ID_MAINWIN_SAVEVECDATA, SAVE),
    menu(ID_MAINWIN_EXPORT_CSV, SAVE),
    menu(ID_MAINWIN_EXPORT_HPGL, SAVE),
    menu(ID_MAINWIN_EXPORT_RWX, SAVE),
    menu(ID_MAINWIN_SAVE_PROTOCOL, SAVE),
    // Offered only while a slice group is selected.
    menu(ID_MAINWIN_EXPORT_CLI, SAVE, false),

    // Undo and redo are enabled while their lists hold steps.
    menu(ID_MAINWIN_UNDO, EDIT),
    menu(ID_MAINWIN_REDO, EDIT),
    // The edit commands follow the selection.
    menu(ID_MAINWIN_GROUP, EDIT, false),
    menu(ID_MAINWIN_UNGROUP, EDIT, false),
    menu(ID_MAINWIN_MERGE, EDIT, false),
    menu(ID_MAINWIN_DUPLICATE, EDIT, false),
    menu(ID_MAINWIN_SPLIT, EDIT, false),
    menu(ID_MAINWIN_OPTIMISE, EDIT, false),
    menu(ID_MAINWIN_REDUCE, EDIT, false),
    menu(ID_MAINWIN_GROUP_SPLIT, EDIT, false),
    menu(ID_MAINWIN_GROUP_MOVE, EDIT, false),
    menu(ID_MAINWIN_EXTRUDE, EDIT, false),
    menu(ID_MAINWIN_DELETE, EDIT, false),
    menu(ID_MAINWIN_ALIGN_LEFT, EDIT, false),
    menu(ID_MAINWIN_CENTRE_HORIZ, EDIT, false),
    menu(ID_MAINWIN_ALIGN_RIGHT, EDIT, false),
    menu(ID_MAINWIN_ALIGN_TOP, EDIT, false),
    menu(ID_MAINWIN_CENTRE_VERT, EDIT, false),
    menu(ID_MAINWIN_ALIGN_BOTTOM, EDIT, false),
    menu(ID_MAINWIN_GROUP_ROT_SPLIT, EDIT, false),
    menu(ID_MAINWIN_RESORT, EDIT, false),
    menu(ID_MAINWIN_BOOL_ADD, EDIT, false),
    menu(ID_MAINWIN_BOOL_SUB, EDIT, false),
    menu(ID_MAINWIN_BOOL_INTERSECT, EDIT, false),
    menu(ID_MAINWIN_PROJECT_GROUND, EDIT, false),
    menu(ID_MAINWIN_REVERSE, EDIT, false),
    menu(ID_MAINWIN_MIRROR_X, EDIT, false),
    menu(ID_MAINWIN_MIRROR_Y, EDIT, false),

    // Marking; the stand-alone data entries also need what the scanner card
    // and the pilot laser offer.
    menu(ID_MAINWIN_PROC_SCANNER_STATE, MARK),
    menu(ID_MAINWIN_PROC_MARKSTART, MARK),
    menu(ID_MAINWIN_PROC_TOGGLE_LASER, MARK),
    menu(ID_MAINWIN_PROC_MARKSILENT, MARK),
    menu(ID_MAINWIN_PROC_MARKSILENT_NONMODAL, MARK),
    menu(ID_MAINWIN_PROC_MARK_WRITE_DATA, MARK),
    menu(ID_MAINWIN_PROC_SEND_WRITE_DATA, MARK),
    menu(ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA, MARK),
    menu(ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA, MARK),
    menu(ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA, MARK),
    menu(ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA, MARK),
    menu(ID_MAINWIN_PROC_INCREMENT, MARK),
    menu(ID_MAINWIN_PROC_DECREMENT, MARK),
    menu(ID_MAINWIN_PROC_RESET, MARK),
};

const commandRight *findRow(int id) {
    for (const commandRight &row : kTable)
        if (id >= row.first && id <= row.last) return &row;
    return nullptr;
}

}  // namespace

// count may be null. It is computed from the array, so a new row needs no other change; the
// pointer stays valid as long as the library is loaded.
const commandRight *commandRightTable(size_t *count) {
    if (count) *count = sizeof kTable / sizeof kTable[0];
    return kTable;
}

const commandRight *menuCommandRow(int id) { return findRow(id); }

uint32_t menuCommandRights(int id) {
    const commandRight *row = findRow(id);
    // No row means no right is needed, so a new command that must be restricted is open to
    // everyone until it gets a row.
    return row ? row->rights : 0;
}

bool rightsHeld(uint32_t rights) {
    // Visits the bits from the lowest up to the highest one set: for the mask 5 it tries 1, 2 and
    // 4, asks about 1 and 4, and stops at 8. The test for 0 matters when the top bit is set: the
    // shift then pushes the bit out, and 0 <= rights would keep the loop running for ever. An
    // empty mask skips the loop and is granted.
    for (uint32_t bit = 1; bit != 0 && bit <= rights; bit <<= 1)
        if ((rights & bit) && !isPrivilegeAllowed(bit)) return false;
    return true;
}

bool menuCommandAllowed(int id) { return rightsHeld(menuCommandRights(id)); }
