// Puts the edit parameter dialogs behind the questions the edit commands
// and the slice groups ask (resort, reduce, extrude, projecting onto the
// ground, a range of slices, auto-arranging a group or meshes). The user interface
// does this once it is built; until then the commands take the values as
// they stand.
#pragma once

void installEditParameterDialogs();
// Back to the built-in answers (the user interface is gone).
void removeEditParameterDialogs();
