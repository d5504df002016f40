// Helpers of the kinds that draw outlines through points given in the
// record (line, rectangle, triangle, polygon, Bezier curve): the common
// line-mode and line-length fields, and the points themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "drvx/drvx_types.h"
#include "standin_geometry.h"
#include "standin_record.h"

// Where the outline kinds keep the line mode and the line length.
constexpr uint32_t STANDIN_OUTLINE_MODE = 4, STANDIN_OUTLINE_LINE_LENGTH = 8;
// Their defaults: a line length of 1 mm, the rest zero.
void standinOutlineDefaults(std::vector<uint8_t> &record);

// The line mode at modeOffset (plain numbering) and the line length at
// lengthOffset: 1, or 27 when either is out of range.
int standinCheckLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset);
// The same, then the count points at pointsOffset: 1 or 27.
int standinCheckOutline(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset,
                        uint32_t pointsOffset, uint32_t count);
// Applies them to geometry: 1, 27 or 11 (standinApplyLineMode).
int standinApplyLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset,
                           const drvx_dot_shape *shape, standinGeometry &geometry);

// The point x, y, z of three i32 at offset, in millimetres.
drvx_vector3d standinPointAt(const standinRecordView &record, uint32_t offset);
// Writes the point (mm) as three i32 micrometres at offset, rounded and
// kept within the i32 range.
void standinPutPoint(std::vector<uint8_t> &record, uint32_t offset, double x, double y, double z);

// Drawing a two-point outline by mouse (line, rectangle): the press puts
// both points at the pointer, a drag moves the second one, the release
// finishes (768); the right button refuses (9).
int standinDrawTwoPoints(std::vector<uint8_t> &record, uint32_t first, uint32_t second, uint32_t flags, double x,
                         double y, double z);
// The count points at offset end where the record ends (a record whose
// length word follows its point count); false for a negative count.
bool standinPointsFillRecord(const standinRecordView &record, uint32_t offset, int32_t count);
// The count points at offset lie within the accepted coordinates: 1 or 27.
int standinCheckPoints(const standinRecordView &record, uint32_t offset, uint32_t count);
