// Small helpers of the exported interface and the user interface.
#pragma once

#include <wx/string.h>

class wxImage;
class ruvoBinHeadSp;

// Text to number with "," or "." as the decimal separator, whatever the
// locale; true only when out holds the converted value.
bool parseDouble(wxString text, double *out);
// A displayable colour image from an 8-bit grey image block (the caller
// owns it). A block that holds fewer grey bytes than its width and height
// promise gives an empty image.
wxImage *imageFromGreyBlock(const ruvoBinHeadSp &block);
