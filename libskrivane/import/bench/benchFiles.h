// The files the import benchmarks read, written the same way by the warm
// benchmark (many imports in one process) and by the one-import program
// (one import per process, as a user meets it): a 1,000,000-row XYZ point
// file, a 1,000,000-pair HPGL file, a 20 MB Gerber file (1,000,000 draws,
// 100,000 flashes of macro apertures, regions with arcs), an SVG drawing of
// paths and a binary STL grid of triangles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace importBench {

inline void writeXYZ(std::ofstream &out) {
    char row[64];
    for (int i = 0; i < 1000000; ++i) {
        const int n = snprintf(row, sizeof row, "%.3f %.3f %.3f\n", (i % 1000) * 0.05, (i / 1000) * 0.05, (i % 7) * 0.125);
        out.write(row, n);
    }
}

inline void writeHPGL(std::ofstream &out) {
    out << "IN;SP1;";
    char pair[32];
    for (int i = 0; i < 1000000; ++i) {
        if (i % 10 == 0) out << (i ? ";\nPU" : "PU") << (i % 4000) << ',' << (i / 400) << ";PD";
        const int n = snprintf(pair, sizeof pair, "%s%d,%d", i % 10 ? "," : "", i % 4000, (i / 400) + i % 3);
        out.write(pair, n);
    }
    out << ";PU;\n";
}

inline void writeGerber(std::ofstream &out) {
    out << "%FSLAX36Y36*%\n%MOMM*%\n"
           "%AMTHERMAL*7,0,0,$1,$1x0.6,$1/5,45*%\n"
           "%AMBOX*21,1,$1,$2,0,0,$3*1,0,$2/2,0,0*%\n"
           "%ADD10C,0.2*%\n%ADD11THERMAL,1.5*%\n%ADD12BOX,2X1X30*%\nG75*\n";
    char cmd[256];
    int flashes = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int x = (i % 1000) * 150000, y = (i / 1000) * 150000;
        if (i % 1000 == 0) {
            // A region with an arc, then the tracks of the next row.
            const int n = snprintf(cmd, sizeof cmd,
                                   "G36*\nX%dY%dD02*\nG01X%dY%dD01*\nG03X%dY%dI-%dJ0D01*\nG01X%dY%dD01*\nG37*\nD10*\n", x,
                                   y, x + 2000000, y, x, y, 1000000, x, y);
            out.write(cmd, n);
        }
        const int n = snprintf(cmd, sizeof cmd, "X%dY%dD01*\n", x + 100000, y + (i % 3) * 1000);
        out.write(cmd, n);
        if (i % 10 == 5 && flashes < 100000) {
            const int m = snprintf(cmd, sizeof cmd, "D%d*\nX%dY%dD03*\nD10*\n", 11 + flashes % 2, x, y + 50000);
            out.write(cmd, m);
            ++flashes;
        }
    }
    out << "M02*\n";
}

// paths of 100 segments (lines, cubics, arcs), eight stroke colours; 10,000
// paths (1,000,000 segments) make about 40 MB, 5,000 about 20 MB.
inline void writeSVG(std::ofstream &out, int paths = 10000) {
    static const char *const colours[] = {"#FF0000", "#00FF00", "#0000FF",       "black",
                                          "#FFAA00", "teal",    "rgb(10,20,30)", "#123456"};
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400mm\" height=\"400mm\" "
           "viewBox=\"0 0 4000 4000\">\n";
    char seg[128];
    for (int p = 0; p < paths; ++p) {
        out << "<path stroke=\"" << colours[p % 8] << "\" fill=\"none\" d=\"M" << (p % 100) * 40 << ',' << (p / 100) * 40;
        for (int i = 0; i < 100; ++i) {
            const double x = (p % 100) * 40 + i * 0.4, y = (p / 100) * 40 + (i % 5);
            int n;
            if (i % 3 == 0)
                n = snprintf(seg, sizeof seg, " L%.4f,%.4f", x, y);
            else if (i % 3 == 1)
                n = snprintf(seg, sizeof seg, " C%.4f,%.4f %.4f,%.4f %.4f,%.4f", x, y + 1.5, x + 0.2, y - 1.5, x + 0.4,
                             y);
            else
                n = snprintf(seg, sizeof seg, " A%.4f,%.4f 0 0,1 %.4f,%.4f", 0.3, 0.3, x + 0.4, y + 0.1);
            out.write(seg, n);
        }
        out << "\"/>\n";
    }
    out << "</svg>\n";
}

// One corner of triangle i of the STL grid: 1,000 triangles a row, heights
// in quarter steps so that no two neighbours share a plane.
inline void stlCorner(uint32_t i, int k, float *v) {
    const float x = float(i % 1000), y = float(i / 1000);
    v[0] = x + (k == 1 ? 1.0f : 0.0f);
    v[1] = y + (k == 2 ? 1.0f : 0.0f);
    v[2] = float((i * 7 + k) % 13) * 0.25f;
}

// Binary STL of the given number of triangles; false when it cannot be written.
inline bool writeBinarySTL(const std::string &path, uint32_t triangles = 1000000) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    char header[80] = "binary grid";
    fwrite(header, 1, 80, f);
    fwrite(&triangles, 4, 1, f);
    for (uint32_t i = 0; i < triangles; ++i) {
        float rec[12] = {0, 0, 1};
        for (int k = 0; k < 3; ++k) stlCorner(i, k, rec + 3 + 3 * k);
        fwrite(rec, 4, 12, f);
        const uint16_t attr = 0;
        fwrite(&attr, 2, 1, f);
    }
    return fclose(f) == 0;
}

}  // namespace importBench
