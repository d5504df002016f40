// The families of named commands beyond the element commands: each runs the
// command numbers it knows, stores the result code in *rc and returns true;
// any other number returns false and leaves *rc alone. The dispatcher asks
// them in turn (namedCommands.cpp).
#pragma once

#include "model/value_slot.h"

class entityBase;

// The project as a whole, its files, the pens and the machine-settings words.
bool runProjectNamedCommand(int number, valueSlot value, int *rc);
// The views, the capture, the user-interface switches and what a host embeds
// (callback switches, placeholder panels, tool bars).
bool runHostNamedCommand(int number, valueSlot value, int *rc);
// The marking engine and its devices: opening, the laser, stand-alone data,
// versions and the element inputs.
bool runDeviceNamedCommand(int number, valueSlot value, int *rc);
// The digital, analogue and text ports of the command head's scanner card.
bool runPortNamedCommand(int number, valueSlot value, int *rc);
// The motion axes of the two motion controllers.
bool runAxisNamedCommand(int number, valueSlot value, int *rc);
// The selection-level edit commands: grouping the selection into a new
// plain, split or slice group.
bool runEditNamedCommand(int number, valueSlot value, int *rc);
// The edit commands on the command element (delete, duplicate, ungroup,
// arranging and showing slices): a result code. GUI thread only.
int runEditOnElement(entityBase *element, int number, valueSlot value);
// The working areas, the editing area, home positions and head flags.
bool runAreaNamedCommand(int number, valueSlot value, int *rc);

// Writes text into a host's buffer of size bytes: at most size - 1 bytes and
// a terminator.
void copyToHostBuffer(char *buffer, size_t size, const char *text);

