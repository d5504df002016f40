/*
 * Works out in one pass, without side effects, which rows a pen may use. Later lines read results
 * set by earlier ones, for example frequency and power before the wizard, so their order matters.
 */
#include "markui/pens/penEnabling.h"

penEnabling computePenEnabling(const penEnablingInput &in) {
    penEnabling e{};
    // A capability bit that blocks a row is tested together with A, so without an active card it
    // blocks nothing.
    const bool P = in.pilot, T = in.kind.tool, A = in.active;
    const uint32_t C = in.caps;
    const penLaserKind &k = in.kind;
    e.offColour = in.drawOff;
    e.defaultPen = !in.defaultBox && !in.pilotBox;
    e.spot = !P;
    e.forceCentred = P;
    e.deletePen = !P && !in.defaultBox;
    e.jumpDelay = e.polygonDelay = !P && !(A && (C & 0x8));
    // A pilot pen keeps its mark delay and mark speed, but neither may be copied to all pens.
    e.markDelay = e.jumpDelay || P;
    e.markDelayToAll = e.jumpDelay;
    e.variablePolygon = (C & 0x1000) != 0;
    e.laserDelays = !P && !T && !(A && (C & 0x4));
    e.pierce = !P && A && (C & (0x4 | 0x20000));
    e.jumpSpeed = !P && !(A && (C & 0x2)) && !(C & 0x20);
    e.markSpeed = P || !(A && (C & 0x2));
    e.markSpeedToAll = !P && !(A && (C & 0x2));
    e.wobble = !P && !T && !(A && (C & 0x10));
    e.wobbleMode = !P && !T && !(A && (C & (0x10 | 0x100000)));
    e.wobbleFine = !P && !T;
    // The fine settings are closed when the card blocks them or the mode is already "stable"; the
    // dialog then has to show "stable".
    if (e.wobbleFine && A && ((C & (0x10 | 0x100000)) || in.wobbleStable)) {
        e.wobbleFine = false;
        e.forceStable = true;
    }
    e.pilotPen = !in.pilotBox && !in.defaultBox && !k.type4 && !k.type8 && !T;
    e.power = !P && !T && (!k.type4 || in.lcPower);
    e.frequency = !P && !T && ((!k.type4 && !k.type8) || in.lcFrequency);
    e.pulse = !P && !T && (k.type2 || k.type32);
    e.wizard = e.frequency || e.power || e.markSpeed || e.pulse || in.is3D;
    e.colouredBitmap = !T && e.power && e.frequency;
    e.untickColouredBitmap = !T && !(e.power && e.frequency);
    // Uses the box as it will be after the correction above, not as it was passed in.
    e.afterColour = in.colouredBitmap && !e.untickColouredBitmap;
    e.firstPulse = !P && !T && k.type2;
    e.standby = !P && !T && (k.type1 || k.type2);
    e.waveform = !P && !T && (k.type3 || k.type64);
    e.simmer = !P && !T && k.type3;
    e.zAndTabs = !P && T;
    e.powerRamping = !P && !T && (C & 0x8000);
    e.rampTime = e.powerRamping && in.powerRamping;
    e.bitmapDefaults = !P && !T;
    e.autoDelays = e.skyWriting = !T;
    e.skyRows = in.skyWriting;
    e.overspeed = !T && A && (C & 0x40000);
    e.untickOverspeed = !e.overspeed;
    e.overspeedRows = in.overspeed && e.overspeed;
    e.greyMapping = !T;
    e.greyRows = !T && in.greyMapping;
    return e;
}
