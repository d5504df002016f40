// The processing commands of the view switcher beyond the mark commands:
// the simulation with its time estimate, the counters of data-input
// elements, the mark loops and the laser switch.
#pragma once

#include <wx/string.h>

// The text the simulation shows for an estimated process time: minutes above
// 300 s, else seconds, rounded half away from zero to three decimals.
wxString simulationTimeText(double seconds);
