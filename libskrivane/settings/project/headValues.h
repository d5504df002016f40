// Numbers of the per-head settings as the dialog shows and stores them:
// lengths in millimetres stored as micrometres, factors as millionths, both
// rounded half away from zero after the value was limited.
#pragma once

#include <cstdint>

int32_t storedThousandths(double value, double min, double max);
int32_t storedMillionths(double value, double min, double max);
// Sets or clears bits of a flag word, leaving the other bits.
inline void setFlagBits(uint32_t *word, uint32_t bits, bool on) { *word = on ? (*word | bits) : (*word & ~bits); }
