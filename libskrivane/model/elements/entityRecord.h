// The 748-byte element record (defined with the plug-in interface): what is
// saved of an element. Elements hold it in host byte order; files hold the
// same layout big-endian (version 9).
#pragma once

#include <cstddef>
#include <cstdint>

#include "skrv_plugin_api.h"

constexpr int ENTITY_RECORD_VERSION = 9;
constexpr int ENTITY_NAME_CHARS = 128;          // UTF-16BE characters of the name field
constexpr int ENTITY_LIBRARY_PATH_CHARS = 150;  // UTF-16BE characters of the plug-in path

static_assert(offsetof(entityRecord, copiesX) == 556 && offsetof(entityRecord, legacyPen) == 580, "offsets");
static_assert(offsetof(entityRecord, layer) == 582 && offsetof(entityRecord, sliceNumber) == 584, "offsets");
static_assert(offsetof(entityRecord, repeatMarks) == 588 && offsetof(entityRecord, skipOffset) == 592, "offsets");
static_assert(offsetof(entityRecord, copySetId) == 594 && offsetof(entityRecord, headFlags) == 595, "offsets");
static_assert(offsetof(entityRecord, flags) == 596 && offsetof(entityRecord, matrix) == 600, "offsets");
static_assert(offsetof(entityRecord, pointCount) == 664 && offsetof(entityRecord, pens) == 668, "offsets");
static_assert(offsetof(entityRecord, penRepeats) == 688 && offsetof(entityRecord, zOffsetPerRepeat) == 708, "offsets");
static_assert(offsetof(entityRecord, meshPointCount) == 720 && offsetof(entityRecord, centre) == 724, "offsets");
static_assert(offsetof(entityRecord, commandId) == 744, "offsets");
