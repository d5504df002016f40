// Which rows of the pen settings dialog a head and a pen enable. Evaluated
// in one pass from the head's state and the dialog's check boxes, without
// windows, so that each rule can be checked on its own.
#pragma once

#include <cstdint>

#include "markui/pens/penValues.h"

struct penEnablingInput {
    bool active = false;  // card state 1
    uint32_t caps = 0;    // the head card's capability bits
    penLaserKind kind;
    bool pilot = false;  // the stored pen flag
    bool lcPower = false, lcFrequency = false;
    bool is3D = false;
    // Current states of the check boxes and the wobble-mode choice.
    bool drawOff = false, defaultBox = false, pilotBox = false, colouredBitmap = false, skyWriting = false,
         overspeed = false, greyMapping = false, powerRamping = false, wobbleStable = true;
};

struct penEnabling {
    bool offColour, defaultPen, spot, deletePen, jumpDelay, polygonDelay, markDelay, markDelayToAll, variablePolygon,
        laserDelays, pierce, jumpSpeed, markSpeed, markSpeedToAll, wobble, wobbleMode, wobbleFine, pilotPen, power,
        frequency, pulse, wizard, colouredBitmap, afterColour, firstPulse, standby, waveform, simmer, zAndTabs,
        powerRamping, rampTime, bitmapDefaults, autoDelays, skyWriting, skyRows, overspeed, overspeedRows,
        greyMapping, greyRows;
    // Corrections the pass writes: the compensation is forced to centred
    // for a pilot pen, the wobble mode to "stable", boxes unticked.
    bool forceCentred, forceStable, untickColouredBitmap, untickOverspeed;
};

penEnabling computePenEnabling(const penEnablingInput &in);
