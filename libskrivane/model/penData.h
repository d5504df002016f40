// Pens: one 1316-byte record per pen, held in nine lists (one per scanner
// head) that keep the same pens at the same indices. List 0 is the reference
// for names, colours and the default and pilot-laser marks. In memory the
// integers are in host order; the project file carries the same layout
// big-endian as chunk "LPEN".
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

struct projectData;

constexpr uint32_t PEN_FLAG_DEFAULT = 0x1;  // the project's default pen
constexpr uint32_t PEN_FLAG_PILOT = 0x4;    // the pen used for the pilot laser
constexpr int PEN_VERSION = 9;
constexpr int PEN_NAME_CHARS = 128;  // UTF-16BE characters of the name field

// Ten process controllers with five groups of four values each.
constexpr int PEN_PROCESS_VALUES = 10 * 5 * 4;

struct penData {
    int32_t power;
    int32_t frequency;
    int32_t jumpSpeed;
    int32_t markSpeed;
    int32_t laserOffDelay;
    int32_t laserOnDelay;
    int32_t polygonDelay;
    int32_t spotSize;
    uint32_t colour;     // 0x00BBGGRR
    uint32_t offColour;  // colour of jumps
    uint32_t flags;      // PEN_FLAG_*
    uint8_t head;        // index of the pen list the pen was saved from
    uint8_t afterMarkColour[3];
    uint8_t name[256];  // UTF-16BE, 128 characters
    int32_t penVersion;
    int32_t jumpDelay;
    int32_t markDelay;
    int32_t param316;
    int32_t pulseLengthNs;
    int32_t param324;
    int32_t wobbleAmp;
    int32_t wobbleFreq;
    int32_t pulseLength;  // microseconds
    int32_t firstPulseKiller;
    int32_t simmerCurrent;
    int32_t standbyPulseLength;
    int32_t standbyFrequency;
    int32_t waveform;  // waveform or APD index of the laser (0 to 64)
    uint16_t skyActivationThreshold;  // hundredths of a degree
    uint16_t reserved362;
    int32_t fadeInDistance;  // micrometres
    int32_t fadeOutDistance;
    int32_t params372[12];
    uint16_t greyCurve[7];
    uint16_t reserved434;
    int32_t powerRampTime;
    int32_t maxZIncrement;
    int32_t maxZSpeed;
    int32_t trackingError;
    int32_t jumpSpeedFactor;  // 1000 = 1.0
    int32_t reserved456;      // written as 1000 in files
    int32_t reserved460;
    int32_t processControllerTable[PEN_PROCESS_VALUES];
    int32_t furtherValues[4];
    int32_t tabDepth;
    int32_t tabWidth;
    int32_t wobbleAmpFuzz;
    int32_t wobbleFreqFuzz;
    int32_t wobbleMode;
    int32_t wobbleUpdateFreq;
    int32_t param1304;
    int32_t reserved1308[2];

    // Index of this pen in list 0: the very record, else the first pen with
    // the same eight parameters and flags (apart from the default and pilot
    // bits); -1 when none or list 0 is empty.
    int findIndex(const projectData *data) const;
};

static_assert(sizeof(penData) == 1316, "pen record is 1316 bytes");
static_assert(offsetof(penData, colour) == 32 && offsetof(penData, flags) == 40, "pen offsets");
static_assert(offsetof(penData, head) == 44 && offsetof(penData, name) == 48, "pen offsets");
static_assert(offsetof(penData, penVersion) == 304 && offsetof(penData, waveform) == 356, "pen offsets");
static_assert(offsetof(penData, skyActivationThreshold) == 360, "pen offsets");
static_assert(offsetof(penData, fadeInDistance) == 364, "pen offsets");
static_assert(offsetof(penData, params372) == 372 && offsetof(penData, greyCurve) == 420, "pen offsets");
static_assert(offsetof(penData, powerRampTime) == 436 && offsetof(penData, jumpSpeedFactor) == 452, "pen offsets");
static_assert(offsetof(penData, reserved456) == 456, "pen offsets");
static_assert(offsetof(penData, processControllerTable) == 464, "pen offsets");
static_assert(offsetof(penData, furtherValues) == 1264 && offsetof(penData, tabDepth) == 1280, "pen offsets");
static_assert(offsetof(penData, wobbleUpdateFreq) == 1300 && offsetof(penData, param1304) == 1304, "pen offsets");

// A new zero-filled pen record; NULL when memory runs out. Freed with
// releasePen.
penData *allocPen();
// A new pen holding a byte copy of source; NULL when memory runs out.
penData *clonePen(const penData &source);
// Frees a pen record; NULL is ignored.
void releasePen(penData *pen);

// The pen's name from its UTF-16BE field, and the other way round (cut to
// 127 characters so that a terminating zero always fits).
wxString getPenName(const penData &pen);
void setPenName(penData &pen, const wxString &name);

// Index of the first pen of list 0 with the default flag; 0 when none or
// without project data.
int getDefaultPenIndex(const projectData *data);
// Index of the first pen of list 0 with the pilot-laser flag, else the
// default pen's index.
int getPilotPenIndex(const projectData *data);
// Index of the first pen of list 0 whose colour is red + green x 256 +
// blue x 65536; -1 when none.
int findPenByColour(uint8_t red, uint8_t green, uint8_t blue, const projectData *data);
// Copies the first eight parameters and the flags; the target's default and
// pilot bits end up cleared.
void copyPenParameters(penData &target, const penData &source);
// Sets the colour of pen index of list 0 and its jump colour, blended three
// parts towards the project's background. Does nothing for an index outside
// list 0.
void setPenColour(int index, uint32_t colour, projectData *data);
// Appends a new pen, a copy of the default pen, to every list, names and
// colours it and shows it in every filled pen combo box. name receives the
// new name. false only when memory runs out (lists may then differ in
// length until equalised).
bool addPen(wxString *name, projectData *data);
// The same count times; name receives the last new name.
bool addPens(size_t count, projectData *data, wxString *name);
