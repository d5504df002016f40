// Small helpers of the exported interface and the user interface.
#pragma once

#include <wx/string.h>

#include "hostkit/numberText.h"

class wxImage;
class ruvoBinHeadSp;

// A displayable colour image from an 8-bit grey image block (the caller
// owns it). A block that holds fewer grey bytes than its width and height
// promise gives an empty image.
wxImage *imageFromGreyBlock(const ruvoBinHeadSp &block);
