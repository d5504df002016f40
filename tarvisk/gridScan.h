// The work behind the scanned-grid dialog, without windows: the picture
// tuned by brightness, contrast and gamma, cut into dot material and
// background, the dots found, checked for an n x n square, straightened,
// and a 65 x 65 correction interpolated from them and laid over a copy of
// the editor's table.
#pragma once

#include <wx/image.h>

#include <cstdint>

#include "drvx/drvx_corr.h"
#include "ruvo_util.h"

namespace tarvisk {

// Pictures above this many pixels are refused before anything is allocated:
// the blocks' sizes are 32-bit and the toolkit's picture holds three bytes
// a pixel.
constexpr uint64_t GRID_SCAN_MAX_PIXELS = uint64_t(1) << 28;

// The smallest grid the interpolation can work with.
constexpr uint32_t GRID_SCAN_MIN_DOTS = 25;

enum class scanOutcome {
    tooFewDots,     // fewer than 25 dots, or none
    notSquare,      // the count is not a square number
    scalingFailed,  // the dots could not be arranged into a grid
    noTable,        // the grid was found but no table came of it
    tableReady      // the corrected table is ready
};

struct scanResult {
    scanOutcome outcome = scanOutcome::tooFewDots;
    uint32_t dots = 0;
    uint32_t side = 0;
};

class gridScan {
  public:
    gridScan() = default;
    ~gridScan();
    gridScan(const gridScan &) = delete;
    gridScan &operator=(const gridScan &) = delete;

    // Whether a picture of width x height pixels can be worked on.
    static bool fits(int width, int height);

    // Allocates the processed picture and the two blocks for source's
    // size; RUVO_OK, or 11 (too large or out of memory) with nothing kept.
    int prepare(const wxImage &source);

    // source through the colour settings into processed, then cut into the
    // grey block: above 200 background (255), below 25 black, else the
    // grey value itself.
    void process(const wxImage &source, int brightness, int contrast, int gamma);

    // Finds the dots with the noise ratio e^(snr / 20) and, for a square
    // grid, writes table with the correction laid over work (always starting
    // again from table; swapped deviations when swapXY).
    scanResult detect(double snr, const corrTable65 &table, bool swapXY, corrTable65 &work);

    // processed with every marked pixel green.
    wxImage markedPreview() const;

    int width() const { return width_; }
    int height() const { return height_; }
    const wxImage &processed() const { return processed_; }

  private:
    void release();
    int width_ = 0, height_ = 0;
    wxImage processed_;
    ruvoBinHead *grey_ = nullptr;
    ruvoBinHead *marked_ = nullptr;
};

}  // namespace tarvisk
