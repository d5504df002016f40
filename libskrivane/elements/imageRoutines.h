// Routines on 24-bit RGB pictures shared by the scanner bitmaps, the raster
// import and its preview: the colour pens, mapping to their colours, error
// diffusion to black and white, inversion.
#pragma once

#include <wx/image.h>

#include <cstdint>
#include <vector>

class projectData;

// A pen whose marks show a colour: its index in pen list 0 and that colour.
struct penColourEntry {
    uint32_t pen;
    uint8_t red, green, blue;
};

// Appends the pens of list 0 flagged for coloured scanner bitmaps, in pen
// order; the list is not emptied first.
void collectPenColours(const projectData *project, std::vector<penColourEntry> &colours);

// The colour of the entry nearest to (r, g, b) by the sum of the channel
// differences; a difference of 0 or 1 ends the search. Without entries the
// colour itself.
void findNearestPenColour(const std::vector<penColourEntry> &colours, uint8_t r, uint8_t g, uint8_t b, uint8_t *outR,
                          uint8_t *outG, uint8_t *outB);

// A new picture of the same size, every pixel at its nearest pen colour;
// an invalid picture when it cannot be made.
wxImage mapImageToPenColours(const std::vector<penColourEntry> &colours, const wxImage &picture);

// Index of the palette entry (n RGB triples) nearest by squared distance;
// of equal ones the first; 0 for n <= 0.
int findNearestPaletteIndex(const uint8_t colour[3], const uint8_t *palette, int n);

// Black-and-white error diffusion. The offset is added to every channel
// before a pixel is judged; picture takes the offset and the diffused error.
// Returns the result (same size), or an invalid picture when it cannot be
// made.
wxImage ditherFloydSteinberg(wxImage &picture, int offset);

// 255 - v for every byte of the picture, in place.
void invertImage(wxImage &picture);
