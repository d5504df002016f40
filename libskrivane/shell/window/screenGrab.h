// Reads a rectangle of the screen as the X server shows it.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

// The pixels of rect (screen coordinates), cut to the screen; an invalid
// image when nothing of it can be read.
wxImage grabScreen(const wxRect &rect);
