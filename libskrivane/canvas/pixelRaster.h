// Hairlines and single pixels of a 2-D view drawn straight into a pixel
// buffer instead of through the toolkit's renderer, which strokes every
// segment as a path. Lines are queued with their colour and rasterised when
// the picture is needed, large batches in parallel shares; the result goes
// onto the target DC in one bitmap with alpha. Whoever draws anything else
// through the same DC flushes first, so the order of drawing stays what it
// was. Rasterising is deterministic: the same segments give the same pixels
// whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class wxDC;

class pixelRaster {
  public:
    // A raster over a width x height target; an empty size draws nothing.
    pixelRaster(wxDC &dc, int width, int height);
    ~pixelRaster();
    pixelRaster(const pixelRaster &) = delete;
    pixelRaster &operator=(const pixelRaster &) = delete;

    // A 1-pixel line between two pixel centres, both ends included, in the
    // colour 0x00BBGGRR. Lines wholly outside the target are dropped.
    void line(int x0, int y0, int x1, int y1, uint32_t colour);
    // The same for ends that may lie beyond the reach of an int (whole
    // pixels within it); a line with an end that is not a number is dropped.
    void line(double x0, double y0, double x1, double y1, uint32_t colour);
    // One pixel.
    void point(int x, int y, uint32_t colour) { line(x, y, x, y, colour); }

    bool empty() const { return segments.empty(); }
    // Draws what is queued onto the DC and empties the raster.
    void flush();

    // A queued line: its ends in pixels, from the lower end of the major
    // axis, and its colour index (0 is nothing).
    struct segment {
        int32_t x0, y0, x1, y1;
        uint8_t colour;
        bool steep;  // |dy| > |dx|
    };
    // A line between two pixel centres as a segment, cut back when it
    // reaches far outside; false when nothing of it lies in the target.
    static bool toSegment(int x0, int y0, int x1, int y1, uint8_t colour, int width, int height, segment *out);

    // An index picture kept in tiles of 8 x 8 pixels, one cache line each,
    // so that a line in any direction stays in one line of memory for
    // several pixels. Byte of pixel (x, y): rowOffset[y] + columnOffset[x].
    struct tiling {
        int width = 0, height = 0;
        size_t bytes = 0;
        std::vector<uint32_t> rowOffset, columnOffset;
        void resize(int width, int height);
        uint8_t at(const uint8_t *picture, int x, int y) const { return picture[rowOffset[y] + columnOffset[x]]; }
    };
    // Rasterises segments, in order, into a picture of that tiling.
    // Exposed so that the result can be checked without a display.
    static void rasterise(const segment *first, const segment *last, uint8_t *picture, const tiling &layout);

  private:
    uint8_t colourIndex(uint32_t colour);

    // A picture per thread, their tiling and the queue; a raster borrows
    // the process's shared set when it is free, so that a frame neither
    // allocates nor faults in fresh blocks of that size.
    struct scratch {
        tiling layout;
        std::vector<std::vector<uint8_t>> pictures;
        std::vector<segment> segments;
    };
    static scratch &sharedScratch();

    wxDC &dc;
    int width, height;
    scratch own;
    bool borrowed;
    scratch *work;
    std::vector<segment> &segments;
    std::vector<uint32_t> palette;  // index 0 is "nothing"
    uint32_t lastColour = 0;
    uint8_t lastIndex = 0;
    uint64_t queuedPixels = 0;  // estimate, to pick the number of threads
    int dirtyX0, dirtyY0, dirtyX1, dirtyY1;
};
