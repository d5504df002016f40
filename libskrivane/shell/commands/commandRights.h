// Which rights a command needs while user management is on. This is the one
// table for every way a command arrives: its menu item, its key, a tool-bar
// tool, a host's user-interface id (through the menu command it names) and a
// host's named command. The menus and tool bars are greyed from it and the
// dispatchers refuse from it, so no way in lets through what another greys
// out. Every command that loads into or writes from the project needs the
// right that opening or saving a project needs.
#pragma once

#include <cstddef>
#include <cstdint>

enum commandSource {
    COMMAND_MENU,   // a menu command id (menu item, key, tool, user-interface id)
    COMMAND_NAMED,  // a named command's number
};

struct commandRight {
    commandSource source;
    int first, last;  // the id, or a range of ids (recent projects, presets)
    uint32_t rights;  // every one of these PRIVILEGE_* bits is needed
    // true: while the rights are held the command is enabled (unless its own
    // state, such as an empty undo list, says otherwise); false: other state
    // (the selection) enables it, the rights only take it away.
    bool followsRights;
};

// The whole table, for the code that greys menus and tools, and for tests.
const commandRight *commandRightTable(size_t *count);

// The rights a menu command or a named command needs; 0 when it needs none.
uint32_t menuCommandRights(int id);
uint32_t namedCommandRights(int number);
// The row of a menu command, or null.
const commandRight *menuCommandRow(int id);

// Every right of the mask is granted (always, while user management is off).
bool rightsHeld(uint32_t rights);
// The command may run now.
bool menuCommandAllowed(int id);
bool namedCommandAllowed(int number);
