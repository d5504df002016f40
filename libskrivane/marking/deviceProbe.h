// Probing the device plug-ins a project names: after a load (or a change of
// the hardware settings) each configured slot gets a short-lived instance of
// its plug-in, handed the slot's stored configuration block, asked for its
// information record and deleted again. What the device reports is kept in
// the project, and what element plug-ins need of it (scanner heads, motion
// axes) is handed to them. Opening devices for marking is the marking
// engine's business.
#pragma once

#include <cstdint>

class drvxExternalIOLibs;
struct projectData;

// Menu commands that follow what the scanner card of head 0 can do.
enum : int {
    CMD_WRITE_STANDALONE_DATA = 1028,
    CMD_SEND_STANDALONE_DATA = 1029,
    CMD_SEND_NAMED_STANDALONE_DATA = 1050,
    CMD_WRITE_STANDALONE_PILOT_DATA = 1104,
    CMD_SEND_STANDALONE_PILOT_DATA = 1105,
    CMD_SEND_NAMED_STANDALONE_PILOT_DATA = 1106,
};

// What probing needs of the user interface. Each entry is filled by its
// owner when it is built; a null entry is skipped.
struct deviceProbeServices {
    // Enables or disables a command of the main window's menus and tools.
    void (*enableCommand)(int id, bool enable);
    // Refreshes the motion page of the main canvas.
    void (*updateMotionPage)();
};
extern deviceProbeServices deviceProbeLinks;

// The probes of the other slots (the scanner cards' is
// drvxProject::openScannerController). name: the slot's 150-byte UTF-16BE
// plug-in name field. True when a device of the slot's kind answered; else
// the slot's kept kind word is 0.
bool openLaserController(projectData *data, const uint8_t *name, int slot);
bool openZShifter(projectData *data, const uint8_t *name, int head);
bool openProcessController(projectData *data, const uint8_t *name, int slot);
// Both motion-controller slots; each that answers tells the element plug-ins its axes.
void openMotionControllers(projectData *data);
// The video-capture slot; an empty name releases its stored block.
void openVideoCapture(projectData *data);

// Hands a head's scanner section (532 bytes) to every plug-in of list that
// takes configuration information; code 10 + h names head h, whose pilot
// laser output is added to the card's outputs.
void sendHeadConfigInfo(projectData *data, drvxExternalIOLibs *list, const uint8_t *scannerSection, int code);
// Hands a motion section (112 bytes) to every plug-in of list that takes
// configuration information; axisKind 2 or 3 names the controller.
void sendMotionConfigInfo(drvxExternalIOLibs *list, const uint8_t *motionSection, int axisKind);

// Gives the heads to the scanner cards: card by card, as many heads as head
// 0's card serves; heads left over (and all, when it serves none) stay -1.
void assignHeadsToCards(projectData *data);
