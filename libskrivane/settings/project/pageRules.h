// Rules of the Multihead, Motion axes, Misc, Other hardware and Custom dot
// pages that do not need a window: the exclusive run roles of the heads,
// the exclusive key-controlled axes, the pen frequency limits, the camera's
// capture height and the custom dot's stored lengths and names.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "model/projectSettings.h"

// Run roles of a head (low three bits of its run flags).
constexpr uint32_t HEAD_RUN_AUTOMATIC = 0x1;
constexpr uint32_t HEAD_RUN_CONTOUR = 0x2;
constexpr uint32_t HEAD_RUN_HATCH = 0x4;
constexpr uint32_t HEAD_RUN_ROLES = 0x7;
constexpr uint32_t HEAD_RUN_REQUIRE_TRIGGER = 0x8;
constexpr uint32_t HEAD_RUN_WAIT_FOR_TOOL = 0x10;

// Gives head its role; "Contour" and "Hatch" belong to one head at a time,
// so a head that had the role falls back to "Automatic".
void setHeadRunRole(uint32_t runFlags[SKRV_HEAD_COUNT], int head, uint32_t role);

// Hybrid mode needs OUT2 configured with axis A horizontal and axis B
// longitudinal.
bool hybridModeSupported(bool out2Configured, const uint8_t out2AxisFlags[SKRV_AXIS_COUNT]);

// A new direction entry (0 horizontal, 1 vertical, 2 longitudinal, other:
// none) for an axis: the key control that no longer fits is dropped.
void setAxisDirection(uint8_t *axisFlags, int entry);
// "Key controlled" of one axis: left/right keys for a horizontal axis,
// up/down for the others, taken away from every other axis first.
void setAxisKeyControl(uint8_t axisFlags[SKRV_MOTION_CONTROLLER_COUNT][SKRV_AXIS_COUNT], int controller, int axis,
                       bool ticked);

// The pen frequency limits after the minimum or the maximum was changed.
int limitedFrequencyMinimum(int minimum, int maximum);
int limitedFrequencyMaximum(int minimum, int maximum);

// The capture height (mm) that keeps the camera's aspect for a width; the
// height unchanged when the camera gives no size.
double captureHeightFor(double widthMm, uint32_t imageWidth, uint32_t imageHeight, double heightMm);

// A custom dot length field (mm) as stored: micrometres within 1 .. 100000.
uint32_t storedDotLength(double millimetres);
// The text a custom dot is listed by: its name, or the word and its index.
wxString customDotTitle(const wxString &name, int index, const wxString &unnamedWord);
