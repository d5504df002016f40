// Glyph outlines of a TrueType font through FreeType, flattened to closed
// polylines, for the text stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin_geometry.h"

// The folder of the fonts the text stand-in draws with.
constexpr const char *STANDIN_FONT_DIR = "/usr/share/fonts/truetype/dejavu";
// The font used when the record names none that exists.
constexpr const char *STANDIN_DEFAULT_FONT = "DejaVuSans.ttf";

// How a text is laid out, in millimetres.
struct standinTextLayout {
    double capitalHeight = 10;  // height of the capitals
    double widthScale = 1;      // horizontal stretch of every glyph
    double spacing = 1;         // factor on every advance
    double kerning = 1;         // factor on the font's kerning
    double lineSpacing = 1;     // factor on the font's line distance
    bool fixedWidth = false;    // every character advances by the widest one
    int alignment = 0;          // 0 left, 1 centre, 2 right
    int orientation = 0;        // 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top
    int resolution = 500;       // curves deviate at most capitalHeight / resolution
};

// Candidates for the font file of a record, best first: the font name and
// family as file names inside STANDIN_FONT_DIR (only plain names are
// accepted), the file of the style number, the default font.
std::vector<std::string> standinFontCandidates(const std::string &name, const std::string &family, int style);

// Appends the outlines of text to out with the baseline of the first line
// starting at origin (x, y, z in mm). fontPath is the font file. 1; 19
// when no candidate font can be opened; 11 when memory runs out; 27 when
// the text would exceed the point limit.
int standinTextOutline(const std::vector<std::string> &fontCandidates, const std::u32string &text,
                       const standinTextLayout &layout, double x, double y, double z, standinGeometry &out);
