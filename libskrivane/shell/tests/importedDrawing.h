// The drawing the import tests bring in from DXF and SVG files, and the
// check that the simulated scanner drew exactly it: a 40 x 20 mm rectangle
// and a circle of radius 5 mm whose centre lies 60 mm right of and 10 mm
// above the rectangle's lower left corner.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cHostSupport.h"

namespace importtest {

namespace fs = std::filesystem;

// Where the drawing lies, in millimetres with y upwards.
struct drawing {
    double left, bottom;  // the rectangle's lower left corner
    double right() const { return left + 40; }
    double top() const { return bottom + 20; }
    double circleX() const { return left + 60; }
    double circleY() const { return bottom + 10; }
};

// The drawing as DXF in millimetres ($INSUNITS 4), lower left corner at (0, 0).
inline void writeDxf(const fs::path &path) {
    std::ofstream out(path);
    const char *lines[] = {
        "0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1015", "9", "$INSUNITS", "70", "4", "0", "ENDSEC",
        "0", "SECTION", "2", "ENTITIES",
        // closed polyline, four corners
        "0", "LWPOLYLINE", "8", "0", "90", "4", "70", "1", "10", "0", "20", "0", "10", "40", "20", "0", "10", "40",
        "20", "20", "10", "0", "20", "20",
        // circle
        "0", "CIRCLE", "8", "0", "10", "60", "20", "10", "30", "0", "40", "5", "0", "ENDSEC", "0", "EOF"};
    for (const char *l : lines) out << l << "\n";
}

// The drawing as SVG of 100 x 50 mm, one user unit a millimetre, y
// downwards: the rectangle at (10, 10), the circle at (70, 20); each shape
// carries the paint attributes given.
inline void writeSvg(const fs::path &path, const std::string &paint) {
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\" "
                           "viewBox=\"0 0 100 50\">\n"
                           "  <rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" "
                        << paint
                        << "/>\n"
                           "  <circle cx=\"70\" cy=\"20\" r=\"5\" "
                        << paint << "/>\n</svg>\n";
}

// A line the scanner drew with the laser on, in micrometres.
struct segment {
    double x0, y0, x1, y1;
};

// The lines the simulated scanner in sim drew: a point is reached with the
// laser state the block before it left; a block's own state holds from its
// first point.
inline std::vector<segment> markedSegments(const fs::path &sim) {
    std::vector<segment> out;
    double x = 0, y = 0;
    int state = 0;
    for (const std::string &line : chost::simLogLines(sim, "scanner", "block")) {
        const std::string pts = chost::logField(line, "points");
        if (pts.empty()) continue;
        const int laser = std::atoi(chost::logField(line, "laser").c_str());
        long px, py, pz;
        bool first = true;
        for (const char *p = pts.c_str() + 1;
             (p = std::strchr(p, '[')) && std::sscanf(p, "[%ld,%ld,%ld]", &px, &py, &pz) == 3; ++p) {
            if (first ? state : laser) out.push_back({x, y, double(px), double(py)});
            x = double(px);
            y = double(py);
            first = false;
        }
        state = laser;
    }
    return out;
}

// Every line the scanner in sim drew lies on the rectangle's outline or on
// the circle, the four sides were drawn whole and the circle all round (the
// importers draw arcs as short chords).
inline void expectMarked(const fs::path &sim, const drawing &d, const std::string &where) {
    const std::vector<segment> lines = markedSegments(sim);
    ASSERT_FALSE(lines.empty()) << where << ": nothing was marked";
    const double tol = 20;  // µm
    const double l = d.left * 1000, r = d.right() * 1000, b = d.bottom * 1000, t = d.top() * 1000;
    const double cx = d.circleX() * 1000, cy = d.circleY() * 1000;
    double sides[4] = {0, 0, 0, 0};  // drawn length on the left, right, bottom and top side
    double circleLength = 0, minX = 1e12, maxX = -1e12, minY = 1e12, maxY = -1e12;
    auto within = [&](double v, double lo, double hi) { return v > lo - tol && v < hi + tol; };
    auto onCircle = [&](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - 5000) < 250; };
    for (const segment &s : lines) {
        const double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        if (len < 1) continue;
        if (onCircle(s.x0, s.y0) && onCircle(s.x1, s.y1)) {
            circleLength += len;
            minX = std::min({minX, s.x0, s.x1});
            maxX = std::max({maxX, s.x0, s.x1});
            minY = std::min({minY, s.y0, s.y1});
            maxY = std::max({maxY, s.y0, s.y1});
            continue;
        }
        const bool vertical = std::fabs(s.x0 - s.x1) < tol, horizontal = std::fabs(s.y0 - s.y1) < tol;
        if (vertical && std::fabs(s.x0 - l) < tol && within(s.y0, b, t) && within(s.y1, b, t))
            sides[0] += len;
        else if (vertical && std::fabs(s.x0 - r) < tol && within(s.y0, b, t) && within(s.y1, b, t))
            sides[1] += len;
        else if (horizontal && std::fabs(s.y0 - b) < tol && within(s.x0, l, r) && within(s.x1, l, r))
            sides[2] += len;
        else if (horizontal && std::fabs(s.y0 - t) < tol && within(s.x0, l, r) && within(s.x1, l, r))
            sides[3] += len;
        else
            ADD_FAILURE() << where << ": a line off the drawing from (" << s.x0 << "," << s.y0 << ") to (" << s.x1
                          << "," << s.y1 << ")";
    }
    EXPECT_NEAR(sides[0], 20000, 50) << where << ": left side";
    EXPECT_NEAR(sides[1], 20000, 50) << where << ": right side";
    EXPECT_NEAR(sides[2], 40000, 50) << where << ": bottom side";
    EXPECT_NEAR(sides[3], 40000, 50) << where << ": top side";
    EXPECT_NEAR(circleLength, 2 * M_PI * 5000, 250) << where << ": circle";
    EXPECT_NEAR((minX + maxX) / 2, cx, 100) << where << ": circle centre x";
    EXPECT_NEAR((minY + maxY) / 2, cy, 100) << where << ": circle centre y";
}

}  // namespace importtest
