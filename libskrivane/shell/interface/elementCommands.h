// The element commands of the named-command interface: selecting what the
// commands act on (an element, the output matrix or the whole project),
// reading and changing its geometry, placement and record fields, and its
// place in the element tree and the selection.
#pragma once

#include "model/value_slot.h"

class commandRelay;

// Runs number when it is an element command and stores its result code in
// *rc; false (nothing done) for every other number.
bool runElementCommand(int number, valueSlot value, int *rc);

// Installs the relay's handlers of the selection commands (select, add to
// the selection) that keep the project's selection group without a view
// switcher; a handler installed before stays.
void installElementCanvasCommands(commandRelay &relay);
