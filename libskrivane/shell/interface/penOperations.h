// The key parser shared by the exported pen create and modify.
#pragma once

class keyListReader;

// Applies the keys to pen index of head's list: 1, or 16 for a bad head or
// pen, a key outside the pen table or a fuzz value not below its base.
int parsePenKeys(unsigned head, unsigned index, int *count, keyListReader &keys);
