// The generation is held to results it gave before it was made faster: the
// benchmark's shapes and a table of random concave outlines with holes,
// hatched with every style, growing and shrinking compensation, border
// bands, crossing passes and turned repeats. The recorded file keeps for
// each case the point count, a hash of all flags and the points themselves
// in units of 0.01 micrometre (every k-th point of the large cases); a point
// may move by 0.1 micrometre at most.
//
// HATCH_RESULTS_WRITE=<file> writes the file from the current generation
// instead of comparing (only after a deliberate change of the results).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hatch_bench_shapes.h"

using namespace fakehost;

namespace {

constexpr double kUnit = 1e-5;          // mm per recorded unit
constexpr double kTolerance = 1e-4;     // mm a point may move
constexpr size_t kMaxKeptPoints = 300;  // per case; larger results are sampled

// A fixed generator, so that the shapes do not depend on the library's
// distributions.
struct lcg {
    uint64_t s;
    double next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(s >> 11) * (1.0 / 9007199254740992.0);
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

// A star-shaped ring (concave) of n corners around (cx, cy), radii between
// rMin and rMax, snapped to 1/10000 mm, in either direction.
void starRing(std::vector<drvx_point> &out, lcg &g, double cx, double cy, double rMin, double rMax, int n,
              bool clockwise) {
    std::vector<drvx_point> r;
    for (int i = 0; i < n; ++i) {
        const double a = (i + g.in(-0.3, 0.3)) * 2 * M_PI / n * (clockwise ? -1 : 1);
        const double rad = g.in(rMin, rMax);
        r.push_back({std::round((cx + rad * std::cos(a)) * 1e4) / 1e4, std::round((cy + rad * std::sin(a)) * 1e4) / 1e4,
                     0, 0});
    }
    r.push_back(r[0]);
    r.back().flags = DRVX_POINT_LAST;
    out.insert(out.end(), r.begin(), r.end());
}

// An outline of radius 5 to 10 mm with up to three holes of radius up to
// 1.5 mm placed apart from each other well inside it.
std::vector<drvx_point> randomOutline(uint64_t seed) {
    lcg g{seed * 7919 + 17};
    std::vector<drvx_point> pts;
    starRing(pts, g, g.in(-2, 2), g.in(-2, 2), 5.5, 10, 12 + int(g.next() * 28), g.next() < 0.5);
    // Holes around the outer ring's mean point.
    double mx = 0, my = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) mx += pts[i].x, my += pts[i].y;
    mx /= double(pts.size() - 1);
    my /= double(pts.size() - 1);
    const int holes = int(g.next() * 4);
    const double turn = g.in(0, 2 * M_PI);
    for (int h = 0; h < holes; ++h) {
        const double a = turn + h * 2 * M_PI / holes;
        const double d = holes == 1 ? g.in(0, 2) : 2.6;
        starRing(pts, g, mx + d * std::cos(a), my + d * std::sin(a), 0.5, 1.2, 5 + int(g.next() * 10),
                 g.next() < 0.5);
    }
    return pts;
}

struct paramCase {
    const char *name;
    hatchParameters p;
};

hatchParameters lines(int32_t style, int32_t distance, int32_t angle) {
    hatchParameters p = hatchDefaults(HATCH_RECORD_VERSION, HATCH_RECORD_SIZE);
    p.hatchStyle = style;
    p.hatchDistance = distance;
    p.hatchAngle = angle;
    return p;
}

std::vector<paramCase> parameterTable() {
    std::vector<paramCase> t;
    t.push_back({"forward_90", lines(HATCH_STYLE_LINES_FORWARD, 400, 90000)});
    {
        hatchParameters p = lines(HATCH_STYLE_LINES_FORWARD_BACKWARD, 500, 30000);
        p.crossAngle = 120000;
        t.push_back({"back_30_cross", p});
    }
    t.push_back({"connected_135", lines(HATCH_STYLE_CONNECTED, 450, 135000)});
    t.push_back({"zigzag_0", lines(HATCH_STYLE_ZIGZAG, 500, 0)});
    {
        hatchParameters p = lines(HATCH_STYLE_LINES_FORWARD_BACKWARD, 500, 60000);
        p.options = HATCH_OPTION_CUSTOM;
        p.compensation = 300;  // shrinks
        p.crossAngle = 150000;
        p.repeat = 2;
        p.angleOffset = 25000;
        t.push_back({"shrunk_cross_repeat", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_LINES_FORWARD, 400, 90000);
        p.options = HATCH_OPTION_CUSTOM;
        p.compensation = -250;  // grows
        t.push_back({"grown_90", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_LINES_FORWARD_BACKWARD, 300, 45000);
        p.options = HATCH_OPTION_AT_BORDER;
        p.borderDistance = 600;
        t.push_back({"border_45", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_LINES_FORWARD_BACKWARD, 500, 100000);
        p.options = HATCH_OPTION_CUSTOM | HATCH_OPTION_INVERT;
        p.compensation = 1200;
        p.interleave = 3;
        t.push_back({"shrunk_far_inverted_interleaved", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_INNER_LINES, 700, 90000);
        p.lineCount = 6;
        t.push_back({"inner_rings", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_OUTER_STRAIGHT, 500, 90000);
        p.lineCount = 3;
        p.repeat = 1;
        p.angleOffset = 10000;
        t.push_back({"straight_rings_repeat", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_OUTER_ROUNDED, 600, 90000);
        p.lineCount = 3;
        p.repeat = 1;
        p.angleOffset = 10000;
        p.crossAngle = 0;
        t.push_back({"rounded_rings_repeat_cross", p});
    }
    {
        hatchParameters p = lines(HATCH_STYLE_OUTER_ROUNDED, 1500, 90000);
        p.lineCount = 2;
        p.extras = HATCH_EXTRA_INSIDE_OUT;
        t.push_back({"rounded_rings_inside_out", p});
    }
    return t;
}

// Nested circles of 2,000 to 8,000 vertices snapped to 1/10000 mm: at
// small radii a staircase, whose straight offsets loop at thousands of
// corners.
std::vector<drvx_point> denseOutline(uint64_t seed) {
    lcg g{seed * 104729 + 5};
    std::vector<drvx_point> pts;
    const int rings = 1 + int(seed % 4);
    for (int r = 0; r < rings; ++r) {
        auto c = circle(g.in(-0.01, 0.01), g.in(-0.01, 0.01), 0.6 * (rings - r) / rings + g.in(0, 0.05),
                        2000 + int(g.next() * 6000));
        pts.insert(pts.end(), c.begin(), c.end());
    }
    snapToGrid(pts);
    return pts;
}

struct resultCase {
    std::string name;
    std::vector<drvx_point> outline;
    hatchParameters p;
};

// Each parameter set on three of the random outlines, the offset styles on
// dense outlines, then the benchmark's cases.
std::vector<resultCase> allCases() {
    std::vector<resultCase> cases;
    const std::vector<paramCase> table = parameterTable();
    for (size_t k = 0; k < table.size(); ++k)
        for (uint64_t s = 0; s < 3; ++s) {
            const uint64_t seed = (k * 3 + s) % 11;
            cases.push_back({std::string(table[k].name) + "/shape" + std::to_string(seed), randomOutline(seed),
                             table[k].p});
        }
    // Offsets that loop, 0.002 mm apart, for the styles whose rings or
    // cut lines come from offsets.
    for (const paramCase &pc : table) {
        const std::string name = pc.name;
        if (name != "inner_rings" && name != "straight_rings_repeat" && name != "shrunk_cross_repeat" &&
            name != "grown_90")
            continue;
        for (uint64_t s = 0; s < 2; ++s) {
            hatchParameters p = pc.p;
            p.hatchDistance = 20;
            cases.push_back({name + "/dense" + std::to_string(s), denseOutline(s + 1), p});
        }
    }
    cases.push_back({"bench/circle_10k", benchOutline(0), benchLines(false)});
    cases.push_back({"bench/circle_10k_cross_offset", benchOutline(0), benchLines(true)});
    cases.push_back({"bench/circle_10k_100_holes", benchOutline(100), benchLines(false)});
    cases.push_back({"bench/circle_10k_100_holes_cross_offset", benchOutline(100), benchLines(true)});
    cases.push_back({"bench/rounded_rings_360", circle(0, 0, 10, 360), benchRoundedRings()});
    cases.push_back({"bench/rounded_rings_3600", circle(0, 0, 10, 3600), benchRoundedRings()});
    return cases;
}

struct recorded {
    uint32_t count = 0;
    uint64_t flagsHash = 0;
    uint32_t every = 1;
    std::vector<int64_t> coords;  // x, y, z per kept point
};

uint64_t hashFlags(const std::vector<drvx_point> &g) {
    uint64_t h = 1469598103934665603ULL;
    for (const drvx_point &p : g) {
        h ^= p.flags;
        h *= 1099511628211ULL;
    }
    return h;
}

int64_t toUnit(double v) { return std::llround(v / kUnit); }

recorded record(const std::vector<drvx_point> &g) {
    recorded r;
    r.count = uint32_t(g.size());
    r.flagsHash = hashFlags(g);
    r.every = uint32_t(g.size() > kMaxKeptPoints ? (g.size() + kMaxKeptPoints - 1) / kMaxKeptPoints : 1);
    for (size_t i = 0; i < g.size(); i += r.every) {
        r.coords.push_back(toUnit(g[i].x));
        r.coords.push_back(toUnit(g[i].y));
        r.coords.push_back(toUnit(g[i].z));
    }
    return r;
}

std::string referencePath() { return HATCH_RESULTS_FILE; }

// The file: per case a line "name count flagsHash every n" and a line of
// 3n integers.
std::map<std::string, recorded> readReference() {
    std::map<std::string, recorded> m;
    std::ifstream in(referencePath());
    std::string name;
    while (in >> name) {
        recorded r;
        size_t n = 0;
        in >> r.count >> r.flagsHash >> r.every >> n;
        r.coords.resize(3 * n);
        for (int64_t &v : r.coords) in >> v;
        if (!in) break;
        m[name] = r;
    }
    return m;
}

std::vector<drvx_point> generate(const resultCase &c) {
    hatchJob job(c.outline, c.p);
    EXPECT_EQ(job.run(), RUVO_OK) << c.name;
    return job.hatch.points();
}

}  // namespace

// Every case gives the recorded lines: same count, same flags in the same
// order, every kept point within 0.1 micrometre.
TEST(HatchResults, GenerationGivesTheRecordedLines) {
    const std::vector<resultCase> cases = allCases();
    if (const char *out = std::getenv("HATCH_RESULTS_WRITE")) {
        std::ofstream f(out);
        for (const resultCase &c : cases) {
            const recorded r = record(generate(c));
            f << c.name << ' ' << r.count << ' ' << r.flagsHash << ' ' << r.every << ' ' << r.coords.size() / 3
              << '\n';
            for (size_t i = 0; i < r.coords.size(); ++i) f << (i ? " " : "") << r.coords[i];
            f << '\n';
        }
        GTEST_SKIP() << "results written to " << out;
    }
    const std::map<std::string, recorded> ref = readReference();
    ASSERT_EQ(ref.size(), cases.size()) << "cannot read " << referencePath();
    for (const resultCase &c : cases) {
        auto it = ref.find(c.name);
        ASSERT_NE(it, ref.end()) << c.name;
        const recorded &want = it->second;
        const std::vector<drvx_point> g = generate(c);
        ASSERT_EQ(g.size(), want.count) << c.name;
        EXPECT_EQ(hashFlags(g), want.flagsHash) << c.name << ": flags differ";
        const double tol = kTolerance / kUnit + 1;  // the recording's own rounding
        size_t k = 0;
        for (size_t i = 0; i < g.size() && k + 2 < want.coords.size(); i += want.every, k += 3) {
            const bool near = std::fabs(double(toUnit(g[i].x) - want.coords[k])) <= tol &&
                              std::fabs(double(toUnit(g[i].y) - want.coords[k + 1])) <= tol &&
                              std::fabs(double(toUnit(g[i].z) - want.coords[k + 2])) <= tol;
            ASSERT_TRUE(near) << c.name << ": point " << i << " at (" << g[i].x << ", " << g[i].y << "), recorded ("
                              << want.coords[k] * kUnit << ", " << want.coords[k + 1] * kUnit << ")";
        }
        EXPECT_EQ(k, want.coords.size()) << c.name;
    }
}
