// Drawings written by ezdxf (R12 and R2018, ASCII and binary: inserts
// turned, scaled unevenly and mirrored by their extrusion, nested blocks,
// a block used before its definition, arrays, bulges with a closing one, an
// ellipse, weighted and open splines, meshes, a text, paper space) import to
// the curves ezdxf itself flattens them to: every point of each side lies
// within 0.01 mm of the other side's polylines. The fixtures and the
// flattening were made once by testdata/ezdxf/make_fixtures.py.
#include <cmath>
#include <fstream>
#include <sstream>

#include "import/dxf/dxf.h"
#include "importTestEnv.h"
#include "ruvo_error.h"
#include "skrvtest/msgbox.h"

using namespace importtest;

namespace {

struct xy {
    double x, y;
};
using polylines = std::vector<std::vector<xy>>;

polylines readFlattening(const std::string &path) {
    polylines out;
    std::ifstream in(path);
    std::string word;
    size_t n;
    while (in >> word >> n) {
        out.emplace_back();
        for (size_t i = 0; i < n; ++i) {
            double x, y, z;
            in >> x >> y >> z;
            out.back().push_back({x, y});
        }
    }
    return out;
}

polylines strokesOf(const entityBase *e) {
    polylines out(1);
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        out.back().push_back({e->geometry[i].x, e->geometry[i].y});
        if ((e->geometry[i].flags & DRVX_POINT_LAST) && i + 1 < e->pointCount) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

double distanceToSegment(const xy &p, const xy &a, const xy &b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToLines(const xy &p, const polylines &lines) {
    double best = 1e300;
    for (const auto &line : lines) {
        if (line.size() == 1) best = std::min(best, std::hypot(p.x - line[0].x, p.y - line[0].y));
        for (size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, distanceToSegment(p, line[i], line[i + 1]));
    }
    return best;
}

// The largest distance of a point of from to the polylines of to, and where.
double farthest(const polylines &from, const polylines &to, xy *where) {
    double worst = 0;
    for (const auto &line : from)
        for (const xy &p : line) {
            const double d = distanceToLines(p, to);
            if (d > worst) {
                worst = d;
                *where = p;
            }
        }
    return worst;
}

}  // namespace

class DxfEzdxfTest : public ImportTest {
  protected:
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(DxfEzdxfTest, EveryFixtureMatchesTheEzdxfFlattening) {
    const std::string dir = skrvtest::dataDir() + "/ezdxf/";
    for (const char *version : {"r12", "r2018"}) {
        const polylines want = readFlattening(dir + version + ".flat");
        ASSERT_GT(want.size(), 20u) << version;
        for (const char *form : {"ascii", "binary"}) {
            const std::string name = std::string(version) + "_" + form;
            std::ifstream in(dir + name + ".dxf", std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            ASSERT_FALSE(bytes.empty()) << name;
            importElementList list;
            startList(list);
            // The finest arcs, so that their chords stay within the tolerance.
            const dxfImportParams params{100, 0, 0, 0, 0};
            ASSERT_EQ(importDXFData(ctx, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "f.dxf", list,
                                    &params),
                      RUVO_OK)
                << name;
            const polylines got = strokesOf(list.first());
            ASSERT_FALSE(got.empty()) << name;
            xy at{0, 0};
            const double ours = farthest(got, want, &at);
            EXPECT_LT(ours, 0.01) << name << ": our point (" << at.x << ", " << at.y << ") is off ezdxf's curves";
            const double theirs = farthest(want, got, &at);
            EXPECT_LT(theirs, 0.01) << name << ": ezdxf's point (" << at.x << ", " << at.y << ") is off ours";
        }
    }
}

// Where ezdxf cannot serve: a block scaled unevenly and turned, holding a
// turned and scaled insert of another block. Worked out by hand: INNER's
// line from (0, 0) to (1, 0.5) goes through INNER's insert (at (3, 1),
// 90 degrees, scale 1.5 x 0.5), OUTER's base point (1, 1), OUTER's scale
// 2 x 0.5, its 30 degrees and its place (100, 0).
TEST_F(DxfEzdxfTest, NestedInsertsScaledUnevenlyFollowTheirOwnOrder) {
    const std::string text =
        "0\nSECTION\n2\nBLOCKS\n"
        "0\nBLOCK\n8\n0\n2\nOUTER\n70\n0\n10\n1\n20\n1\n30\n0\n"
        "0\nINSERT\n8\n0\n2\nINNER\n10\n3\n20\n1\n30\n0\n41\n1.5\n42\n0.5\n50\n90\n0\nENDBLK\n8\n0\n"
        "0\nBLOCK\n8\n0\n2\nINNER\n70\n0\n10\n0\n20\n0\n30\n0\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0.5\n31\n0\n0\nENDBLK\n8\n0\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nINSERT\n8\n0\n2\nOUTER\n10\n100\n20\n0\n30\n0\n41\n2\n42\n0.5\n50\n30\n0\nENDSEC\n0\nEOF\n";
    importElementList list;
    startList(list);
    const dxfImportParams params{24, 0, 0, 0, 0};
    ASSERT_EQ(importDXFData(ctx, reinterpret_cast<const uint8_t *>(text.data()), text.size(), "n.dxf", list, &params),
              RUVO_OK);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    expectPoints(list.first(), {{100 + 4 * c, 4 * s, 0, 0},
                                {100 + 3.5 * c - 0.75 * s, 3.5 * s + 0.75 * c, 0, DRVX_POINT_LAST}},
                 1e-9);
}
