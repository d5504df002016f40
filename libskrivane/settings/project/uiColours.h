// Colour words of the settings (0x00BBGGRR, red in the low byte) and the
// colours the windows show.
#pragma once

#include <wx/colour.h>

#include <cstdint>

inline wxColour colourOfWord(uint32_t word) {
    return wxColour((unsigned char)(word & 0xFF), (unsigned char)((word >> 8) & 0xFF),
                    (unsigned char)((word >> 16) & 0xFF));
}

inline uint32_t wordOfColour(const wxColour &colour) {
    return uint32_t(colour.Red()) | (uint32_t(colour.Green()) << 8) | (uint32_t(colour.Blue()) << 16);
}
