// Key parsers and getters of the element kinds that are engine classes
// (scanner bitmap, slice group, split group, empty primary element): they
// write the element objects directly instead of sending a plug-in record.
#pragma once

#include "shell/interface/keyValueElements.h"

// Create and modify; on success the target receives the element's uid.
int parseScannerBitmapKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
// Modify only; on success the count target receives the group's uid.
int parseSliceGroupKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
int parseSplitGroupKeys(parseMode mode, unsigned *target, int uid, keyListReader &keys);
// A primary element without plug-in under the root group: 1 or 11.
int createEmptyPrimaryElement(unsigned *uid);

int getScannerBitmapValues(int uid, int *count, keyListReader &keys);
int getSliceGroupValues(int uid, int *count, keyListReader &keys);
int getSplitGroupValues(int uid, int *count, keyListReader &keys);
