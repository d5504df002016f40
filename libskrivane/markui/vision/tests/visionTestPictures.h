// Pictures for the vision tests: image blocks made from wxImage pictures, the
// photos of the test data, and a fiducial scene shifted and turned by a known
// amount.
#pragma once

#include <wx/image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ruvo_util.h"

namespace visiontest {

struct BlockRelease {
    void operator()(ruvoBinHead *b) const { ruvo_util_release_bin_data(b); }
};
using Block = std::unique_ptr<ruvoBinHead, BlockRelease>;

inline std::string dataPath(const std::string &name) {
    const char *root = std::getenv("SKRV_TEST_DATA");
    return std::string(root ? root : "testdata") + "/" + name;
}

inline wxImage loadPicture(const std::string &name) {
    wxInitAllImageHandlers();
    return wxImage(wxString::FromUTF8(dataPath(name).c_str()));
}

inline uint8_t *pixels(ruvoBinHead *b) { return reinterpret_cast<uint8_t *>(b) + sizeof(ruvoBinHead); }

// An RGB block (subtype 1) of the picture.
inline Block rgbBlock(const wxImage &image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    Block b(ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, w * h * 3));
    ruvo_util_put_be32(&b->param1, uint32_t(w));
    ruvo_util_put_be32(&b->param2, uint32_t(h));
    ruvo_util_put_be32(&b->param3, 24);
    std::memcpy(pixels(b.get()), image.GetData(), size_t(w) * h * 3);
    return b;
}

// A grey block (subtype 17) with the given pixels.
inline Block greyBlock(uint32_t w, uint32_t h, const uint8_t *values, uint8_t subtype = 17) {
    Block b(ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, subtype, 0, int32_t(w * h)));
    ruvo_util_put_be32(&b->param1, w);
    ruvo_util_put_be32(&b->param2, h);
    ruvo_util_put_be32(&b->param3, 8);
    std::memcpy(pixels(b.get()), values, size_t(w) * h);
    return b;
}

// The fiducial photo placed on a white 640 x 480 scene with its top left
// corner at (x, y), turned by degrees (counter-clockwise on screen) about its
// centre.
inline wxImage fiducialScene(double x, double y, double degrees, int width = 640, int height = 480) {
    const wxImage fiducial = loadPicture("opencv/box.png");
    wxImage scene(width, height);
    scene.SetRGB(wxRect(0, 0, width, height), 255, 255, 255);
    wxImage placed = fiducial;
    double cx = x + fiducial.GetWidth() / 2.0, cy = y + fiducial.GetHeight() / 2.0;
    if (degrees != 0.0) {
        wxImage source = fiducial;
        source.SetMaskColour(1, 2, 3);
        placed = source.Rotate(degrees * M_PI / 180.0, wxPoint(fiducial.GetWidth() / 2, fiducial.GetHeight() / 2),
                                 true);
    }
    // Whole-pixel placement keeps the shift exact.
    const int px = int(std::lround(cx - placed.GetWidth() / 2.0));
    const int py = int(std::lround(cy - placed.GetHeight() / 2.0));
    if (!placed.HasMask()) placed.SetMaskColour(1, 2, 3);
    scene.Paste(placed, px, py);
    return scene;
}

}  // namespace visiontest
