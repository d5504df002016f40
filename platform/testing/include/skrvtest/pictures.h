// Picture files the tests need and the toolkit does not write: GIF files of
// any picture of up to 256 colours, and JPEG files in several scans or in
// four-channel colour, written with the system's JPEG library.
#pragma once

#include <wx/image.h>

#include <string>

namespace skrvtest {

// The picture as a GIF89a file with a global table of its colours, the
// codes stored as 9-bit literals with a clear code before the table grows
// (as plain encoders write them). Empty when it has more than 256 colours.
std::string gifOf(const wxImage &picture);

enum class jpegKind {
    progressive,  // RGB in the library's progression of scans
    cmyk,         // inks that leave the picture, with Adobe's marker (its samples inverted)
    cmykNoMarker, // the same inks stored as they are, no Adobe marker
    ycck,         // the inks as YCCK
};
// The picture as a JPEG file of that kind, quality 90.
std::string jpegOf(const wxImage &picture, jpegKind kind);

}  // namespace skrvtest
