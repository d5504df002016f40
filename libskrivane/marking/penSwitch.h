// Pen blocks: the parameter block of a pen switch and the pen fields of the
// vector blocks that follow it.
#pragma once

#include <cstdint>

#include "ruvo_device.h"

struct penData;

// A pen's lead-in and lead-out of the start extension (micrometres) and its
// corner limit (1/100 degree).
int32_t penLeadIn(const penData &pen);
int32_t penLeadOut(const penData &pen);
void setPenLeadOut(penData &pen, int32_t micrometres);
uint32_t penCornerLimit(const penData &pen);

// A speed the engine may divide by: the pen's value, or the head's minimum
// (at least 1 micrometre per second) when the pen holds 0 or less.
double usableSpeed(int32_t speed, int32_t minimum);

// A new RUVO_BIN_SUBTYPE_STRUCT_PENPARAMS block for the pen; null without
// memory. The caller releases it.
ruvoBinHead *createPenParameterBlock(const penData *pen);
// The pen fields of a vector block (data of RUVO_BIN_SUBTYPE_STRUCT_CTRL) with
// their flag bits; flag 0x10000 when firstPointFlag is set. jumpMin and
// markMin are the head's speed minimums.
void fillVectorPenFields(uint8_t *ctrlData, const penData *pen, bool firstPointFlag, int32_t jumpMin = 1,
                         int32_t markMin = 1);
// The four extended pen words of a RUVO_BIN_SUBTYPE_STRUCT_PENEXT block.
void fillVectorPenFieldsExtended(uint8_t *extData, const penData *pen);
