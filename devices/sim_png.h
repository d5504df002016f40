// A small RGB canvas that draws lines and writes itself as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Canvas {
  public:
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Sets one pixel; points outside the canvas are ignored.
    void plot(int x, int y, uint32_t rgb);
    // A one-pixel line from (x0, y0) to (x1, y1), clipped to the canvas.
    void line(long x0, long y0, long x1, long y1, uint32_t rgb, bool dotted);
    uint32_t pixel(int x, int y) const;

    // Writes an 8-bit RGB PNG; false when the file cannot be written.
    bool writePng(const std::string &path) const;

  private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgb;
};

}  // namespace sim
