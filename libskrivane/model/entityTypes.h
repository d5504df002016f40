// Element type ids, the element flags the element classes rely on and the
// pen-slot constants of the element record.
#pragma once

#include <cstdint>

enum : int32_t {
    ENTITY_TYPE_NONE = 0,
    ENTITY_TYPE_PRIMARY = 1,
    ENTITY_TYPE_ADDITIONAL = 2,
    ENTITY_TYPE_POSTPROC = 3,
    ENTITY_TYPE_GROUP = 4,
    ENTITY_TYPE_INPUT = 5,
    ENTITY_TYPE_IMAGE = 6,
    ENTITY_TYPE_SCANNER_BITMAP = 7,
    ENTITY_TYPE_SPLIT_GROUP = 8,
    ENTITY_TYPE_MOVE_GROUP = 9,
    ENTITY_TYPE_REFERENCE_GROUP = 10,
    ENTITY_TYPE_SLICE_GROUP = 11,
    ENTITY_TYPE_LIVE_IMAGE = 12,
    ENTITY_TYPE_COLOUR_SCANNER_BITMAP = 13,
    ENTITY_TYPE_SLICE_PROCESS = 14,
    ENTITY_TYPE_SLICE_MESH = 15,
    ENTITY_TYPE_SLICE = 16,
    ENTITY_TYPE_SLICE_CLEANER = 17,
    ENTITY_TYPE_GROUND_SHAPE = 18,
};

// Element flags (record field "element flags").
enum : uint32_t {
    ENTITY_FLAG_NOT_MARKED = 0x1,       // not marked, points not counted
    ENTITY_FLAG_INVISIBLE = 0x4,        // set invisible
    ENTITY_FLAG_GROUND = 0x800,         // drawn as ground (ground shapes)
    ENTITY_FLAG_LINKED_REFRESH = 0x20,  // the linked element is regenerated together with it
    ENTITY_FLAG_TRACE_DATA = 0x100,     // reports trace data
    ENTITY_FLAG_CLUSTER = 0x4000,       // group: children count as one outline for its additional elements
    ENTITY_FLAG_LOOP_MARKER = 0x10000,  // the loop marker
};

constexpr int ENTITY_PEN_SLOTS = 10;
constexpr uint16_t ENTITY_PEN_EMPTY = 0xFFFF;

// Kinds that hold children (4, 8, 9, 10, 11, 16, 17).
bool isGroupType(int type);
// Raster kinds (6, 7, 12, 13).
bool isImageType(int type);
