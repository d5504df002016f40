// The pictures of the correction dialogs, drawn at the sizes the dialogs
// lay their fields out for, so no picture files have to travel with the
// editor.
#pragma once

#include <wx/bitmap.h>

namespace tarvisk {

// The pincushion-shaped field with its axis letters (calculate dialog).
wxBitmap pincushionPicture();
// A scan head above the working plane with Z, W and h marked.
wxBitmap scanHeadPicture();
// 278 x 224: the pincushion field with the four measured lengths.
wxBitmap angleWizardPicture();
// 170 x 153: a grid drawn as a trapezoid, its top edge marked A.
wxBitmap spatialPicture();
// 22 x 22: a small square grid.
wxBitmap gridIcon();
// 170 x 150: square X with a centred square X/2, measured as Y and Y/2.
wxBitmap scalePicture();
// 277 x 150: the red squares X and X/2 and the measured black squares.
wxBitmap scaleWizardPicture();
// 24 x 24 zoom icons: "icons/zoomin.png" / "icons/zoomout.png" when present.
wxBitmap zoomIcon(bool zoomIn);

}  // namespace tarvisk
