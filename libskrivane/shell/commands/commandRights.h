// Which rights a menu command needs while user management is on. This is the
// one table for every way a menu command arrives: its menu item, its key, a
// tool-bar tool and a host's user-interface id (through the menu command it
// names). The menus and tool bars are greyed from it and the dispatcher
// refuses from it, so no way in lets through what another greys out. Every
// command that loads into or writes from the project needs the right that
// opening or saving a project needs.
//
// A host's named commands and its key/value element and pen operations have
// no row here: a host is code inside the engine's process and acts with its
// own authority. A host that serves an operator checks that operator's rights
// itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct commandRight {
    int first, last;  // the menu command id, or a range of ids (recent projects, presets)
    uint32_t rights;  // every one of these PRIVILEGE_* bits is needed
    // true: while the rights are held the command is enabled (unless its own
    // state, such as an empty undo list, says otherwise); false: other state
    // (the selection) enables it, the rights only take it away.
    bool followsRights;
};

// The whole table, for the code that greys menus and tools, and for tests.
const commandRight *commandRightTable(size_t *count);

// The rights a menu command needs; 0 when it needs none.
uint32_t menuCommandRights(int id);
// The row of a menu command, or null.
const commandRight *menuCommandRow(int id);

// Every right of the mask is granted (always, while user management is off).
bool rightsHeld(uint32_t rights);
// The command may run now.
bool menuCommandAllowed(int id);
