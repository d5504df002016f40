// Slice groups: the parameter record and the chunks of slices, process
// steps and cleaners, mesh normals, the pens and visibility of slices,
// slicing known solids (layers, heights, outline areas, order with many
// workers, tiles, supports, per-mesh pens), the cleaner's shapes, and a
// sliced group through a saved project and back, whole or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <malloc.h>

#include <cstring>
#include <random>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/sliceProgress.h"
#include "elements/sliceWorkers.h"
#include "elementFileTestEnv.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "ruvo_thread.h"
#include "skrvtest/msgbox.h"

using namespace entitytest;
using namespace elementfiletest;

namespace {

constexpr double PI = 3.14159265358979323846;

// A triangle is stored as four points, the last repeating the first and carrying DRVX_POINT_LAST.
// The flags of the corners are cleared first, because a stray end mark would split the triangle.
// Point counts in the tests follow from this: 12 triangles make 48 points.
void addTriangle(std::vector<drvx_point> &m, drvx_point a, drvx_point b, drvx_point c) {
    a.flags = b.flags = c.flags = 0;
    drvx_point closing = a;
    closing.flags = DRVX_POINT_LAST;
    m.insert(m.end(), {a, b, c, closing});
}

// A box [x0, x1] x [y0, y1] x [z0, z1] as 12 triangles.
std::vector<drvx_point> box(double x0, double y0, double z0, double x1, double y1, double z1) {
    // Corners 0 to 3 go round the bottom counter-clockwise seen from above, and 4 to 7 lie over
    // them in the same order. The face table below depends on this numbering.
    const drvx_point p[8] = {{x0, y0, z0, 0}, {x1, y0, z0, 0}, {x1, y1, z0, 0}, {x0, y1, z0, 0},
                             {x0, y0, z1, 0}, {x1, y0, z1, 0}, {x1, y1, z1, 0}, {x0, y1, z1, 0}};
    // The corner order of a face makes its normal point out of the box. For the bottom, 0, 3, 2
    // gives a cross product with negative z; for the top, 4, 5, 6 gives a positive one. Reordering
    // a row would turn that face inside out.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<drvx_point> m;
    for (const auto &f : faces) {
        addTriangle(m, p[f[0]], p[f[1]], p[f[2]]);
        addTriangle(m, p[f[0]], p[f[2]], p[f[3]]);
    }
    return m;
}

// A cone of radius r and height h standing on z = 0, n sides.
std::vector<drvx_point> cone(double r, double h, int n) {
    // A side of the cone adds one triangle up to the apex and one to the centre of the base. The
    // base triangle takes p1 before p0, so that it faces down while the other faces outwards, and
    // together they close the solid.
    std::vector<drvx_point> m;
    const drvx_point apex{0, 0, h, 0}, centre{0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * PI * i / n, a1 = 2 * PI * (i + 1) / n;
        const drvx_point p0{r * std::cos(a0), r * std::sin(a0), 0, 0}, p1{r * std::cos(a1), r * std::sin(a1), 0, 0};
        addTriangle(m, p0, p1, apex);
        addTriangle(m, p1, p0, centre);
    }
    return m;
}

// The polylines of an outline (removed points left out).
std::vector<std::vector<drvx_point>> polylines(const drvx_point *pts, uint32_t count) {
    // The list starts with one open polyline, and an end mark closes it and opens the next. A
    // removed point is dropped but its end mark still counts, otherwise two polylines would run
    // together. After the last end mark an empty polyline is left over, which is taken off at the
    // end.
    std::vector<std::vector<drvx_point>> out(1);
    for (uint32_t i = 0; i < count; ++i) {
        if (!(pts[i].flags & DRVX_POINT_REMOVED)) out.back().push_back(pts[i]);
        if (pts[i].flags & DRVX_POINT_LAST) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// Shoelace formula: the cross products of neighbouring points are summed and halved. The index
// wraps round, so open and closed point lists both work; a repeated first point adds nothing. The
// absolute value makes the result independent of the direction of travel.
double areaOf(const std::vector<drvx_point> &poly) {
    double a = 0.0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const drvx_point &p = poly[i], &q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) / 2.0;
}

// The areas are added without sign, so a hole would count as extra area and not be taken off. The
// solids cut in these tests give outlines without holes, for which the sum is the filled area.
double outlineArea(const entityBase *e) {
    double sum = 0.0;
    for (const auto &poly : polylines(e->geometry, e->pointCount)) sum += areaOf(poly);
    return sum;
}

// Process steps and other children are left out, so an index in the result is the number of the
// slice and not its position in children. After a plain run slice i stands at children[2 * i].
std::vector<entitySlice *> slicesOf(const entitySliceGroup *g) {
    std::vector<entitySlice *> out;
    for (entityBase *c : g->children)
        if (c->type == ENTITY_TYPE_SLICE) out.push_back(static_cast<entitySlice *>(c));
    return out;
}

// Distance of (x, y) from the square [0, s]^2 (0 inside).
double outsideSquare(double x, double y, double s) {
    // On either axis at most one of the two differences is positive, and the 0.0 covers points
    // within the range. For (12, -3) and s = 10, dx is 2 and dy is 3, which gives about 3.61.
    const double dx = std::max({0.0, -x, x - s}), dy = std::max({0.0, -y, y - s});
    return std::hypot(dx, dy);
}

std::string defaultsFile() { return std::string(joinPath(userConfigDir(), ".skrvuiSLIC").utf8_str()); }

class SliceGroupTest : public ElementFileTest {
  protected:
    void SetUp() override {
        ElementFileTest::SetUp();
        // These settings outlive a single test: the last used parameters, the worker limit and the
        // defaults file. A group's constructor reads that file, so one left behind would change
        // the values that the next test's groups start with.
        lastSliceGroupParams().sliceDistance = 0;
        setSliceWorkerLimit(0);
        std::remove(defaultsFile().c_str());
    }
    void TearDown() override {
        // The projects made by newProject() belong to the fixture. Their contents are released
        // before the record itself is freed, and this happens before the base class takes down its
        // own environment.
        for (projectData *p : others) {
            releaseProjectData(p);
            freeProjectData(p);
        }
        setSliceWorkerLimit(0);
        ElementFileTest::TearDown();
    }

    // Distances in the parameters count in steps of 0.00001 mm, so 10000 is 0.1 mm and 100000 is 1
    // mm. The distance is set after construction, because the constructor may have filled the
    // parameters from the defaults file.
    entitySliceGroup *newGroup(uint32_t sliceDistance = 10000) {
        auto *g = new entitySliceGroup(nullptr, project, root());
        root()->addChild(g, nullptr, false, false);
        g->params.sliceDistance = sliceDistance;
        return g;
    }

    // The mesh goes into the group's list of sub-elements and not into its children, which is why
    // a group with meshes but no layers has empty children. EXPECT is used for the check because
    // an ASSERT cannot return from a function that has a result.
    entitySliceMesh *addMesh(entitySliceGroup *g, const std::vector<drvx_point> &triangles, const wxString &name) {
        auto *mesh = new entitySliceMesh(nullptr, project, g);
        mesh->name = name;
        setGeometry(mesh, triangles);
        EXPECT_EQ(mesh->updateOutput(true, false, false), RUVO_OK);
        g->ensureSubElements()->addChild(mesh, nullptr, false, false);
        return mesh;
    }

    // The project is entered in others at once, so TearDown releases it whatever the test does
    // with it, also after a load that failed.
    projectData *newProject() {
        projectData *p = allocProjectData();
        EXPECT_EQ(initProjectData(nullptr, p), RUVO_OK);
        resetProjectData(p, false, nullptr);
        others.push_back(p);
        return p;
    }

    static bytes save(projectData *p) {
        drvxProject writer(nullptr);
        bytes out;
        EXPECT_EQ(writer.writeProjectFile(p, PROJECT_SAVE_ALL, &out), RUVO_OK);
        return out;
    }
    // The result is handed back unchecked, since the test with damaged files accepts failure as
    // well as success.
    static int load(projectData *p, const bytes &file) {
        drvxProject reader(nullptr);
        return reader.readProjectFile(file.data(), file.size(), "memory", p, p->rootGroup, false, false, false, true,
                                      false, true);
    }

    // The slice-group containers of a project file.
    static bytes elementChunks(const bytes &file) {
        bytes out;
        // A project file has 12 bytes of header, then chunks of a four-letter tag, a big-endian
        // length and the body. The length leaves out the 8 bytes of tag and length, so both are
        // added to reach the next chunk. This walk is used on files that save() has just written.
        for (size_t at = 12; at + 8 <= file.size();) {
            const uint32_t length = ruvo_util_get_be32(&file[at + 4]);
            if (std::memcmp(&file[at], "ENSL", 4) == 0) out.insert(out.end(), file.begin() + at, file.begin() + at + 8 + length);
            at += 8 + length;
        }
        return out;
    }

    bytes chunkOf(std::function<void(chunkWriter &)> write) {
        bytes out;
        chunkWriter w(&out);
        write(w);
        return out;
    }

    std::vector<projectData *> others;
};

// ---- Records ------------------------------------------------------------------

TEST_F(SliceGroupTest, ParameterChunkKeepsLegacyFieldsAndLoadsOlderVersions) {
    entitySliceGroup *g = newGroup(50);
    g->params.motionDistance = -5000;
    g->params.startOffset = 250;
    const bytes c = chunkOf([&](chunkWriter &w) { EXPECT_EQ(g->writeSliceParams(w), RUVO_OK); });
    // The chunk is 8 bytes of tag and length, a 16-byte sub-header with the version at 8 and the
    // body size at 12, then the body from 24 on. That gives 16 + 2256 = 2272 for the length field.
    ASSERT_EQ(c.size(), SLICE_PARAMS_CHUNK_SIZE);
    EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "SLIC");
    EXPECT_EQ(ruvo_util_get_be32(&c[4]), 2272u);
    EXPECT_EQ(ruvo_util_get_be16(&c[8]), 7u);
    EXPECT_EQ(ruvo_util_get_be16(&c[12]), 2256u);
    const uint8_t *body = &c[24];
    EXPECT_EQ(ruvo_util_get_be32(body + 4), 1u);  // 0.0005 mm is below a micrometre
    // The fine value stands near the end of the body beside the older whole-micrometre field. A
    // distance of 50 is half a micrometre and is stored there as 1, while this field keeps the 50;
    // the start offset 250 becomes 2 in its older field.
    EXPECT_EQ(ruvo_util_get_be32(body + 2216), 50u);
    EXPECT_EQ(ruvo_util_get_be32(body + 44), 2u);
    EXPECT_EQ(ruvo_util_get_be32(body + 780), 1u);  // negative motion
    EXPECT_EQ(static_cast<int32_t>(ruvo_util_get_be32(body + 2228)), -5000);
    EXPECT_EQ(ruvo_util_get_be32(body + 764), 1500u);

    struct olderFile {
        uint16_t version;
        uint32_t supportEnlarge, sliceDistance, startOffset;
        uint32_t reduction;
    };
    // From version 3 on the stored reduction 99 is taken, version 2 gets 1500. The stored support
    // enlargement 7 counts for version 5, while versions 2 and 3 get 500. The distances come from
    // the micrometre fields, times 100, so 1 and 2 become 100 and 200.
    const olderFile cases[] = {{3, 500, 100, 200, 99}, {5, 7, 100, 200, 99}, {2, 500, 100, 200, 1500}};
    for (const olderFile &o : cases) {
        // The reader is given the body without tag and length, so offsets here are 8 lower than in
        // the written chunk: the version is at 0 and the parameters start at 16. The fine fields
        // keep their old contents, 50 and -5000, and must be ignored for these versions.
        bytes b(c.begin() + 8, c.end());
        ruvo_util_put_be16(&b[0], o.version);
        uint8_t *ob = &b[16];
        ruvo_util_put_be32(ob + 4, 1);     // legacy slice distance 1 um
        ruvo_util_put_be32(ob + 44, 2);    // legacy start offset 2 um
        ruvo_util_put_be32(ob + 48, 0x1);  // step flags without the support step
        ruvo_util_put_be32(ob + 764, 99);
        ruvo_util_put_be32(ob + 772, 7);
        ruvo_util_put_be16(ob + 796, 0);
        entitySliceGroup *back = newGroup(0);
        chunkCursor in(b.data(), b.size());
        int ok = 0;
        EXPECT_EQ(back->readSliceParams(in, &ok), 16u + 2256u);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(back->params.reduction, o.reduction) << o.version;
        EXPECT_EQ(back->params.supportEnlarge, o.supportEnlarge) << o.version;
        EXPECT_EQ(back->params.sliceDistance, o.sliceDistance) << o.version;
        EXPECT_EQ(back->params.startOffset, o.startOffset) << o.version;
        EXPECT_EQ(back->params.motionDistance, 100) << o.version;  // legacy 1 um
        // The file set only step flag 0x1. The reader has to add 0x100, the support step, by
        // itself for these versions.
        EXPECT_TRUE(back->params.stepFlags & 0x100) << o.version;
        if (o.version < 4) {
            EXPECT_EQ(back->params.supportContourPen[0], getDefaultPenIndex(project));
        }
    }
}

TEST_F(SliceGroupTest, ParameterChunkSurvivesShortLongAndHostileBodies) {
    entitySliceGroup *g = newGroup();
    // A step pen beyond the list makes exactly one pen.
    const size_t pens = project->penLists[0]->size();
    // The pen index lies nine past the end of the list. Reading it must not fill the gap up to
    // that index: the list grows by one pen, not by ten.
    g->params.stepContourPen[2] = uint16_t(pens + 9);
    bytes c = chunkOf([&](chunkWriter &w) { g->writeSliceParams(w); });
    bytes body(c.begin() + 8, c.end());
    {
        chunkCursor in(body.data(), body.size());
        int ok = 0;
        newGroup()->readSliceParams(in, &ok);
        EXPECT_EQ(project->penLists[0]->size(), pens + 1);
    }
    // Shorter than its sub-header: nothing read.
    {
        // Ten bytes cannot hold the 16-byte sub-header. ok starts at 1 so that the check proves
        // the reader cleared it, and the returned count of 0 says that nothing was taken from the
        // cursor.
        chunkCursor in(body.data(), 10);
        int ok = 1;
        EXPECT_EQ(newGroup()->readSliceParams(in, &ok), 0u);
        EXPECT_EQ(ok, 0);
    }
    // A body that claims 65535 bytes but holds 100: the rest is zero.
    {
        // 116 bytes are the sub-header and 100 bytes of parameters. The claimed size at offset 4
        // must not be believed beyond what the cursor holds. The fine slice distance lies at 2216,
        // far past the end, so it reads as 0 although newGroup() had set 10000.
        bytes shortBody(body.begin(), body.begin() + 116);
        ruvo_util_put_be16(&shortBody[4], 0xFFFF);
        chunkCursor in(shortBody.data(), shortBody.size());
        int ok = 0;
        entitySliceGroup *s = newGroup();
        EXPECT_EQ(s->readSliceParams(in, &ok), 116u);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(s->params.sliceDistance, 0u);
    }
    // Random bodies never read beyond what they hold.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        // Sizes run from 0 to 2999 bytes, so bodies shorter than the sub-header and longer than
        // the full 2272 can both turn up. The fixed seed makes a failing round come back in the
        // next run.
        bytes noise(random() % 3000);
        for (uint8_t &b : noise) b = uint8_t(random());
        chunkCursor in(noise.data(), noise.size());
        int ok = 0;
        EXPECT_LE(newGroup()->readSliceParams(in, &ok), noise.size());
    }
}

TEST_F(SliceGroupTest, DefaultsFileCarriesTheParametersToNewGroups) {
    // The value under test is the tile size, since newGroup() overwrites the slice distance after
    // the constructor has read the file. The defaults must be saved before the next group is made.
    entitySliceGroup *g = newGroup(2500);
    g->params.tileSize = 12345;
    ASSERT_EQ(g->saveDefaultParams(), RUVO_OK);
    entitySliceGroup *next = newGroup(0);
    // The constructor read the file (the test's own distance comes after it).
    EXPECT_EQ(next->params.tileSize, 12345u);
    // A foreign file changes nothing.
    const bytes foreign = {'N', 'O', 'P', 'E', 0, 0, 0, 0};
    FILE *f = std::fopen(defaultsFile().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(foreign.data(), 1, foreign.size(), f);
    std::fclose(f);
    // A file with another tag is rejected as a whole, so the new group has the built-in 20000 and
    // not the 12345 that an earlier group had read.
    EXPECT_EQ(newGroup()->params.tileSize, 20000u);
}

TEST_F(SliceGroupTest, SliceDataProcessStepsAndCleanerParametersInChunks) {
    auto *slice = new entitySlice(nullptr, project, root());
    slice->sliceData[0] = 77;
    bytes c = chunkOf([&](chunkWriter &w) { EXPECT_EQ(slice->writeSliceData(w), RUVO_OK); });
    // The size is 8 bytes of tag and length, 16 of sub-header and eight words of 4 bytes. The
    // length field holds the last two parts, 48. Words are big-endian, so 77 appears as 0, 0, 0,
    // 0x4D.
    ASSERT_EQ(c.size(), 56u);
    EXPECT_EQ(ruvo_util_get_be32(&c[4]), 48u);
    EXPECT_EQ(bytes(c.begin() + 24, c.begin() + 28), (bytes{0, 0, 0, 0x4D}));
    // A body of 16 bytes fills four words.
    for (int i = 0; i < 8; ++i) ruvo_util_put_be32(&c[24 + 4 * i], uint32_t(i + 1));
    // The body size in the sub-header is cut from 32 to 16, although the other words are still in
    // the buffer. The reader has to stop there: it reports 16 + 16 = 32 bytes used, word 3 holds 4
    // and word 4 stays 0.
    ruvo_util_put_be32(&c[12], 16);
    entitySlice back(nullptr, project, root());
    chunkCursor in(c.data() + 8, c.size() - 8);
    EXPECT_EQ(back.readSliceData(in), 32u);
    EXPECT_EQ(back.sliceData[3], 4);
    EXPECT_EQ(back.sliceData[4], 0);
    delete slice;

    // A process step has no data of its own here, so its chunk is the bare tag with a length of
    // zero.
    entitySliceProcess process(nullptr, project, root());
    EXPECT_EQ(chunkOf([&](chunkWriter &w) { process.writeChunk(w, nullptr); }),
              (bytes{'S', 'L', 'P', 'R', 0, 0, 0, 0}));

    entitySliceCleaner cleaner(nullptr, project, root());
    cleaner.enlarge = 0.25;
    cleaner.mode = ENTITY_SLICE_CLEANER_MODE_CIRCLE;
    cleaner.interval = 9;
    bytes clea = chunkOf([&](chunkWriter &w) { EXPECT_EQ(cleaner.writeCleanerParams(w), RUVO_OK); });
    ASSERT_EQ(clea.size(), 64u);
    // The enlargement is stored in whole micrometres, so 0.25 mm is written as 250. Read back
    // below, -500 must be taken as a signed number and give -0.5, not a huge positive value.
    EXPECT_EQ(ruvo_util_get_be32(&clea[28]), 250u);
    EXPECT_EQ(clea[44], ENTITY_SLICE_CLEANER_MODE_CIRCLE);
    // Version 1 is concatenating; a negative enlargement stays negative.
    ruvo_util_put_be32(&clea[8], 1);
    ruvo_util_put_be32(&clea[28], static_cast<uint32_t>(-500));
    entitySliceCleaner old(nullptr, project, root());
    chunkCursor cin(clea.data() + 8, clea.size() - 8);
    int ok = 0;
    EXPECT_EQ(old.readCleanerParams(cin, &ok), 56u);
    EXPECT_EQ(old.mode, ENTITY_SLICE_CLEANER_MODE_CONCAT);
    EXPECT_EQ(old.interval, 9u);
    EXPECT_DOUBLE_EQ(old.enlarge, -0.5);
}

TEST_F(SliceGroupTest, NormalsOnePerTriangleComputedOnce) {
    entitySliceGroup *g = newGroup();
    std::vector<drvx_point> m;
    // The normals are plain cross products of two edges and are not scaled to length 1. The second
    // triangle gives (0, 2, 0) x (2, 0, 0) = (0, 0, -4), twice its area of 2, and its reversed
    // corner order turns it downwards.
    addTriangle(m, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    addTriangle(m, {0, 0, 0, 0}, {0, 2, 0, 0}, {2, 0, 0, 0});
    addTriangle(m, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0});
    entitySliceMesh *mesh = addMesh(g, m, "Mesh");
    ASSERT_EQ(mesh->computeNormals(), RUVO_OK);
    ASSERT_EQ(mesh->meshCount, 3u);
    EXPECT_EQ(mesh->meshPoints[0].z, 1.0);
    EXPECT_EQ(mesh->meshPoints[0].x, 0.0);
    EXPECT_EQ(mesh->meshPoints[1].z, -4.0);
    EXPECT_EQ(mesh->meshPoints[2].y, -1.0);
    // A second call must not append to the list. A mesh with more normals than triangles would no
    // longer match normal i with triangle i.
    ASSERT_EQ(mesh->computeNormals(), RUVO_OK);
    EXPECT_EQ(mesh->meshCount, 3u);
}

// ---- Pens, visibility and names ---------------------------------------------------

TEST_F(SliceGroupTest, PenStepsRepeatsShownSlicesAndNumbers) {
    entitySliceGroup *g = newGroup();
    for (int i = 0; i < 12; ++i) {
        // The children get their names when they are added. The process step behind the third
        // slice is called Process 3 after that slice, and the slice at index 4 is Slice 4, since
        // process steps do not count in the numbering.
        g->addChild(new entitySlice(nullptr, project, g), nullptr, false, false);
        if (i == 2) g->addChild(new entitySliceProcess(nullptr, project, g), nullptr, false, false);
    }
    // The slices were added by hand and no slicing run has counted them, so the number is set here
    // before pens and visibility are worked out.
    g->params.sliceCount = 12;
    EXPECT_EQ(g->children[3]->name, "Process 3");
    EXPECT_EQ(g->children[4]->name, "Slice 4");
    for (int s = 0; s < 5; ++s) g->params.stepContourPen[s] = uint16_t(s + 1);
    auto pens = [&] {
        std::vector<int> out;
        for (entitySlice *s : slicesOf(g)) out.push_back(s->record.pens[0]);
        return std::vector<int>(out.begin(), out.begin() + 6);
    };
    struct penCase {
        uint32_t steps;
        uint16_t repeat0;
        std::vector<int> expected;
    };
    // A bit in steps switches on the step of that number, and step s has pen s + 1. With 0x3 and
    // one repeat of step 0 the pattern is 1, 1, 2. With 0x6 it alternates between 2 and 3. With no
    // contour step at all, pen 1 of step 0 is used throughout.
    const penCase cases[] = {{0x3, 1, {1, 1, 2, 1, 1, 2}}, {0x6, 0, {2, 3, 2, 3, 2, 3}}, {0x0, 0, {1, 1, 1, 1, 1, 1}}};
    for (const penCase &c : cases) {
        // Bit 0x100 is the support step. It is set in these cases to show that it takes no place
        // in the sequence of contour pens.
        g->params.stepFlags = c.steps | 0x100;
        g->params.stepRepeat[0] = c.repeat0;
        g->assignSlicePens(false);
        EXPECT_EQ(pens(), c.expected) << c.steps;
    }

    g->params.viewFlags = VIEW_FLAG_SHOW_ALL;
    // With a reduction of 5 the multiples of 5 are shown, and in addition the first and the last
    // slice, so the extent of the solid stays visible. Twelve slices leave 1, 5, 10 and 12.
    g->params.displayReduction = 5;
    g->assignSlicePens(false);
    std::vector<int> shown;
    const std::vector<entitySlice *> slices = slicesOf(g);
    for (size_t j = 0; j < slices.size(); ++j)
        if (!(slices[j]->record.flags & ENTITY_FLAG_INVISIBLE)) shown.push_back(int(j + 1));
    EXPECT_EQ(shown, (std::vector<int>{1, 5, 10, 12}));

    g->params.viewFlags = 0;
    // The index counts from zero, so 2 is the third slice. Without the show-all flag its neighbour
    // is hidden.
    g->setCurrentSlice(2, true);
    EXPECT_EQ(g->currentSlice, slices[2]);
    EXPECT_FALSE(slices[2]->record.flags & ENTITY_FLAG_INVISIBLE);
    EXPECT_TRUE(slices[3]->record.flags & ENTITY_FLAG_INVISIBLE);
}

// ---- Slicing ------------------------------------------------------------------------

TEST_F(SliceGroupTest, CubeGivesOneHundredLayersOfFullArea) {
    // With one worker the layers are finished in order, with sixteen they may not be. Position,
    // index, height and name are checked for both, so a result filed in the order of completion
    // would fail.
    for (int workers : {1, 16}) {
        setSliceWorkerLimit(workers);
        entitySliceGroup *g = newGroup(10000);  // 0.1 mm
        addMesh(g, box(0, 0, 0, 10, 10, 10), "Cube");
        ASSERT_EQ(g->sliceMesh(), RUVO_OK);
        const std::vector<entitySlice *> slices = slicesOf(g);
        ASSERT_EQ(slices.size(), 100u) << workers;
        EXPECT_EQ(g->params.sliceCount, 100u);
        // A slice is followed by its process step, which gives 200 children for 100 layers and
        // puts slice i at 2 * i.
        ASSERT_EQ(g->children.size(), 200u);
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i]->sliceIndex(), int(i));
            EXPECT_EQ(g->children[2 * i], slices[i]);
            EXPECT_EQ(g->children[2 * i + 1]->type, ENTITY_TYPE_SLICE_PROCESS);
            // The first layer is cut at z = 0, in the plane of the bottom face, and the last at
            // 9.9. The top face at 10 gets no layer, otherwise there would be 101.
            EXPECT_NEAR(slices[i]->z, 0.1 * i, 1e-6);
            EXPECT_NEAR(outlineArea(slices[i]), 100.0, 0.01) << i;
            EXPECT_EQ(slices[i]->busy, 0);
        }
        EXPECT_EQ(g->children[0]->name, "Slice 1");
        EXPECT_EQ(g->children[199]->name, "Process 100");
        root()->removeChild(g, true, false);
    }
}

TEST_F(SliceGroupTest, ConeLayersShrinkAsTheConeDoesAndMotionDropsProcessSteps) {
    setSliceWorkerLimit(3);
    entitySliceGroup *g = newGroup(100000);  // 1 mm
    g->params.sliceFlags |= SLICE_FLAG_SLICE_MOTION;
    const int sides = 64;
    addMesh(g, cone(10, 10, sides), "Cone");
    ASSERT_EQ(g->sliceMesh(), RUVO_OK);
    const std::vector<entitySlice *> slices = slicesOf(g);
    ASSERT_EQ(slices.size(), 10u);
    EXPECT_EQ(g->children.size(), 10u);
    for (entitySlice *s : slices) {
        const double r = 10.0 * (10.0 - s->z) / 10.0;
        // A regular polygon of n sides inside radius r has the area n / 2 * r * r * sin(2 * PI /
        // n). At z = 0 with 64 sides this is about 313.65, against 314.16 for the circle. The 1 %
        // tolerance would let the circle pass, so the check against PI * r * r rules it out.
        const double polygon = sides / 2.0 * r * r * std::sin(2 * PI / sides);
        EXPECT_NEAR(outlineArea(s), polygon, 0.01 * polygon + 0.01) << s->z;
        EXPECT_LT(outlineArea(s), PI * r * r);
    }
}

TEST_F(SliceGroupTest, SlicingRefusesWhatItCannotDo) {
    skrvtest::MessageBoxRecorder boxes;
    entitySliceGroup *empty = newGroup();
    EXPECT_EQ(empty->sliceMesh(), RUVO_ERROR_NO_MORE_DATA);

    entitySliceGroup *g = newGroup(10000);
    addMesh(g, box(0, 0, 0, 10, 10, 10), "Cube");
    // The offset lies beyond the 10 mm high cube, so there is no layer to make. The caller still
    // gets RUVO_OK; the message box and the empty children are what tells this case from a normal
    // run.
    g->params.startOffset = 2000000;  // 20 mm
    EXPECT_EQ(g->sliceMesh(), RUVO_OK);
    EXPECT_TRUE(g->children.empty());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Start offsets are too big for size of used 3D mesh");

    // 20 mm in steps of 0.00001 mm would be 2000000 layers, twice the limit of 1000000 named in
    // the message. The run has to stop before it has added any slice.
    entitySliceGroup *fine = newGroup(1);  // 0.00001 mm over 20 mm
    addMesh(fine, box(0, 0, 0, 10, 10, 20), "Tall");
    EXPECT_EQ(fine->sliceMesh(), RUVO_ERROR_OUT_OF_RANGE) << "a distance too small, not a lack of memory";
    EXPECT_TRUE(fine->children.empty());
    // Resliced as the user does it: the box names the distance to change.
    EXPECT_EQ(resliceGroup(fine), RUVO_ERROR_OUT_OF_RANGE);
    // The count rises from 1 to 2 over both calls on this group: sliceMesh() only returns the
    // code, and resliceGroup() is the one that puts up the box.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_NE(
        boxes.calls()[1].message.Find("a slice distance of 0.00001 mm cuts the 3D mesh into more than 1000000 layers"),
        wxNOT_FOUND)
        << boxes.calls()[1].message;

    // With a distance of zero the height would never advance from one layer to the next, so it is
    // refused as invalid input.
    entitySliceGroup *noStep = newGroup(0);
    addMesh(noStep, box(0, 0, 0, 10, 10, 10), "Cube");
    EXPECT_EQ(noStep->sliceMesh(), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(SliceGroupTest, WithoutAutoSlicingAChangeOnlyMarksTheGroup) {
    entitySliceGroup *g = newGroup(100000);
    addMesh(g, box(0, 0, 0, 10, 10, 4), "Cube");
    // Bit 0x8000 of the project settings is auto-slicing. With it cleared, rebuild() only notes
    // that the layers are out of date, and rebuildIfPending() does the slicing later and returns 1
    // for having done so.
    project->settings.settingsFlags &= ~0x8000u;
    g->rebuild(1, 1);
    EXPECT_TRUE(g->isRebuildPending());
    EXPECT_TRUE(g->children.empty());
    EXPECT_EQ(g->rebuildIfPending(), 1);
    EXPECT_FALSE(g->isRebuildPending());
    EXPECT_EQ(slicesOf(g).size(), 4u);

    // With auto-slicing a change slices at once; a command slices either way.
    project->settings.settingsFlags |= 0x8000u;
    // The cube is 4 mm high, so the distances of 1, 2 and 0.5 mm used in this test give 4, 2 and 8
    // layers. The count therefore shows which setting the last run really used.
    g->params.sliceDistance = 200000;
    g->rebuild(1, 1);
    EXPECT_EQ(slicesOf(g).size(), 2u);
    project->settings.settingsFlags &= ~0x8000u;
    g->params.sliceDistance = 50000;
    EXPECT_EQ(resliceGroup(g), RUVO_OK);
    EXPECT_EQ(slicesOf(g).size(), 8u);

    // showSlice() counts from 1 as the user does, so 3 is the slice at index 2. With eight layers,
    // 9 is out of range and is refused.
    EXPECT_EQ(showSlice(g, 3), RUVO_OK);
    EXPECT_EQ(g->currentSlice, slicesOf(g)[2]);
    EXPECT_EQ(g->currentSliceNumber, 3);
    EXPECT_EQ(showSlice(g, 9), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(resliceGroup(newGroup()), RUVO_ERROR_NO_MORE_DATA);
}

// A group an import made slices at its first rebuild even without
// auto-slicing (later changes only mark it again), and a group that was
// moved keeps its place when it is sliced anew: its meshes went along.
TEST_F(SliceGroupTest, AnImportedGroupSlicesAtOnceAndAMovedGroupResliceInPlace) {
    project->settings.settingsFlags &= ~0x8000u;
    entitySliceGroup *g = newGroup(100000);
    addMesh(g, box(0, 0, 0, 10, 6, 4), "Cube");
    // The flag works for one rebuild only. The second rebuild below marks the group, and its four
    // layers stay although the distance now asks for two.
    g->sliceOnFirstRebuild = true;
    g->rebuild(1, 1);
    EXPECT_FALSE(g->isRebuildPending());
    EXPECT_EQ(slicesOf(g).size(), 4u);
    g->params.sliceDistance = 200000;
    g->rebuild(1, 1);
    EXPECT_TRUE(g->isRebuildPending()) << "a later change waits for a reslice";
    EXPECT_EQ(slicesOf(g).size(), 4u);

    auto outline = [](entitySliceGroup *group, double *minX, double *minY, double *maxX, double *maxY) {
        *minX = *minY = 1e9;
        *maxX = *maxY = -1e9;
        // The box is taken from output after updateOutput(), not from geometry, so it shows the
        // layers where the group's changes have put them.
        for (entitySlice *slice : slicesOf(group)) {
            slice->updateOutput(true, false, false);
            for (uint32_t i = 0; i < slice->pointCount; ++i) {
                *minX = std::min(*minX, slice->output[i].x), *maxX = std::max(*maxX, slice->output[i].x);
                *minY = std::min(*minY, slice->output[i].y), *maxY = std::max(*maxY, slice->output[i].y);
            }
        }
    };
    // The cube covers 0 to 10 and 0 to 6, so after the move it lies from -5 to 5 and from -3 to 3.
    // The reslice must find the meshes there; cutting them at the old place would bring back 0 and
    // 10.
    g->translate(-5, -3, 0, true, false);
    double minX, minY, maxX, maxY;
    outline(g, &minX, &minY, &maxX, &maxY);
    EXPECT_NEAR(minX, -5, 1e-6);
    EXPECT_NEAR(maxY, 3, 1e-6);
    ASSERT_EQ(resliceGroup(g), RUVO_OK);
    EXPECT_EQ(slicesOf(g).size(), 2u);
    outline(g, &minX, &minY, &maxX, &maxY);
    EXPECT_NEAR(minX, -5, 1e-6) << "resliced where the group was moved to";
    EXPECT_NEAR(maxX, 5, 1e-6);
    EXPECT_NEAR(minY, -3, 1e-6);
    EXPECT_NEAR(maxY, 3, 1e-6);

    // A run reports all layers done: the last one stays in view.
    g->setCurrentSlice(2, true);
    // The index 2 is one past the end of a group with two slices, yet the slice shown is the one
    // at index 1. The request is held at the last layer, and the slice number is 2, counted from
    // 1.
    EXPECT_EQ(g->currentSliceNumber, 2);
    EXPECT_EQ(g->currentSlice, slicesOf(g)[1]);
    EXPECT_FALSE(slicesOf(g)[1]->record.flags & ENTITY_FLAG_INVISIBLE);
}

// A group turned, scaled or slanted shows its layers changed at once; a
// reslice must cut the meshes changed alike, not where they were read.
TEST_F(SliceGroupTest, ATurnedScaledOrSlantedGroupReslicesWhereItsLayersAre) {
    project->settings.settingsFlags &= ~0x8000u;
    struct Case {
        const char *what;
        std::function<void(entitySliceGroup *)> change;
    };
    const drvx_point about{0, 0, 0, 0};
    const std::vector<Case> cases{
        {"turned a quarter about the origin", [&](entitySliceGroup *g) { g->rotate(&about, 0, 0, 90); }},
        {"turned about its own centre", [](entitySliceGroup *g) { g->rotate(nullptr, 0, 0, 30); }},
        {"scaled", [](entitySliceGroup *g) { g->scale(2, 0.5, 1, true); }},
        {"slanted", [](entitySliceGroup *g) { g->slant(0.25, 0, 0, 0, 0, 0); }},
    };
    auto outline = [](entitySliceGroup *group) {
        // The order is lowest x, lowest y, highest x, highest y. The name hides the function box()
        // inside this lambda only.
        std::vector<double> box{1e9, 1e9, -1e9, -1e9};
        for (entitySlice *slice : slicesOf(group)) {
            slice->updateOutput(true, false, false);
            for (uint32_t i = 0; i < slice->pointCount; ++i) {
                box[0] = std::min(box[0], slice->output[i].x), box[2] = std::max(box[2], slice->output[i].x);
                box[1] = std::min(box[1], slice->output[i].y), box[3] = std::max(box[3], slice->output[i].y);
            }
        }
        return box;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        entitySliceGroup *g = newGroup(100000);
        // The cube lies off the origin and has unequal sides, so a turn about the origin, a turn
        // about its own centre and a scaling all give an outline different from the one it was
        // read with.
        addMesh(g, box(2, 1, 0, 12, 7, 4), "Cube");
        ASSERT_EQ(resliceGroup(g), RUVO_OK);
        ASSERT_EQ(slicesOf(g).size(), 4u);
        c.change(g);
        // This is the reference: the outline of the existing layers after the change but before
        // the reslice. A reslice that applied the change twice or not at all would differ from it.
        const std::vector<double> shown = outline(g);
        ASSERT_EQ(resliceGroup(g), RUVO_OK);
        ASSERT_EQ(slicesOf(g).size(), 4u);
        const std::vector<double> resliced = outline(g);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(resliced[i], shown[i], 1e-3) << "corner value " << i;
        // The turn or scale did change the outline: the case proves something.
        const std::vector<double> read{2, 1, 12, 7};
        double moved = 0;
        for (int i = 0; i < 4; ++i) moved = std::max(moved, std::fabs(shown[i] - read[i]));
        // Without this check a change that did nothing would pass, because the outlines before and
        // after the reslice would then agree trivially.
        EXPECT_GT(moved, 0.5);
    }
}

TEST_F(SliceGroupTest, TilesAreCollectedPassByPass) {
    projectSettings &s = project->settings;
    // The field settings count in micrometres. Here the working area runs from 0 to 40 mm both
    // ways, and a tile size of 20000 divides it into two by two tiles.
    s.fieldOffsetX[0] = 0;
    s.fieldSizeX[0] = 40000;
    s.fieldOffsetY[0] = 40000;
    s.fieldSizeY[0] = 40000;
    entitySliceGroup *g = newGroup(100000);
    g->params.sliceFlags |= SLICE_FLAG_TILES | SLICE_FLAG_SLICE_MOTION;
    g->params.tileSize = 20000;
    g->params.tileSkip = 2;
    addMesh(g, box(5, 5, 0, 35, 35, 1.5), "Square");
    ASSERT_EQ(g->sliceMesh(), RUVO_OK);
    ASSERT_FALSE(g->children.empty());
    const entitySlice *slice = slicesOf(g).front();
    std::vector<int> quadrants;
    for (const auto &poly : polylines(slice->geometry, slice->pointCount)) {
        const drvx_point &p = poly.front();
        // The tile is read off the first point of a polyline: 0 or 2 for the upper or lower row,
        // plus 1 or 2 for the column. One tile may hold several polylines in a row, so only a
        // change of tile is entered.
        const int q = (p.y > 20 ? 0 : 2) + (p.x >= 20 ? 2 : 1);
        if (quadrants.empty() || quadrants.back() != q) quadrants.push_back(q);
    }
    // Row-major tiles: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
    EXPECT_EQ(quadrants, (std::vector<int>{2, 4, 1, 3}));

    // Corners outside the working area lie in tiles of their own, not nowhere.
    entitySliceGroup *wide = newGroup(100000);
    wide->params = g->params;
    // The copied parameters bring along the layer count of the group that was already sliced. It
    // is set back to zero, as this group has no layers yet.
    wide->params.sliceCount = 0;
    addMesh(wide, box(-5, 5, 0, 45, 35, 1.5), "Wide");
    ASSERT_EQ(wide->sliceMesh(), RUVO_OK);
    const entitySlice *wideSlice = slicesOf(wide).front();
    double lowest = 0, highest = 0;
    for (uint32_t i = 0; i < wideSlice->pointCount; ++i) {
        lowest = std::min(lowest, wideSlice->geometry[i].x);
        highest = std::max(highest, wideSlice->geometry[i].x);
    }
    // The bar sticks out 5 mm on both sides of the working area. If points outside the tiles were
    // dropped, the extremes would end at 0 and 40.
    EXPECT_NEAR(lowest, -5.0, 1e-6);
    EXPECT_NEAR(highest, 45.0, 1e-6);

    // A tile size of 0 splits nothing.
    entitySliceGroup *none = newGroup(100000);
    none->params = g->params;
    none->params.sliceCount = 0;
    none->params.tileSize = 0;
    addMesh(none, box(5, 5, 0, 35, 35, 1.5), "Square");
    ASSERT_EQ(none->sliceMesh(), RUVO_OK);
    // The outline stays whole, in one polyline. A tile size of zero has to be caught before it is
    // used as a divisor.
    EXPECT_EQ(polylines(slicesOf(none).front()->geometry, slicesOf(none).front()->pointCount).size(), 1u);
}

TEST_F(SliceGroupTest, SupportsStayOutsideTheModelByTheirDistance) {
    for (uint32_t mode : {uint32_t(SLICE_FLAG_ENCLOSE), 0u}) {
        entitySliceGroup *g = newGroup(100000);
        g->params.sliceFlags |= SLICE_FLAG_SUPPORT | mode | SLICE_FLAG_SLICE_MOTION;
        // Both values are micrometres: the support starts 0.5 mm from the part and is 1 mm wide.
        // Its points must therefore lie between 0.5 and 1.5 mm outside the square, or up to 1.5 *
        // sqrt(2), about 2.12 mm, at the corners.
        g->params.supportDistance = 500;
        g->params.supportEnlarge = 1000;
        addMesh(g, box(0, 0, 0, 10, 10, 5), "Cube");
        ASSERT_EQ(g->sliceMesh(), RUVO_OK);
        int supported = 0;
        for (entitySlice *s : slicesOf(g)) {
            for (entityBase *c : s->children) {
                ASSERT_EQ(c->type, ENTITY_TYPE_PRIMARY);
                ++supported;
                for (uint32_t i = 0; i < c->pointCount; ++i) {
                    const double d = outsideSquare(c->geometry[i].x, c->geometry[i].y, 10.0);
                    EXPECT_GE(d, 0.49) << mode;
                    EXPECT_LE(d, 1.5 * std::sqrt(2.0) + 0.01) << mode;
                }
            }
        }
        // All-over supports rest under what lies above: the top layer has none.
        EXPECT_EQ(supported, mode ? 5 : 4) << mode;
        // The union of the supports is only working data of a run and must be gone when
        // sliceMesh() returns, or the next run would start from an old one.
        EXPECT_EQ(g->supportUnion, nullptr);
    }
}

TEST_F(SliceGroupTest, SupportModelMeshReplacesGeneratedSupports) {
    entitySliceGroup *g = newGroup(100000);
    g->params.sliceFlags |= SLICE_FLAG_SUPPORT | SLICE_FLAG_ENCLOSE | SLICE_FLAG_SLICE_MOTION;
    addMesh(g, box(0, 0, 0, 10, 10, 3), "Part");
    entitySliceMesh *model = addMesh(g, box(20, 0, 0, 25, 5, 3), "Pillar");
    // Flag 0x80 on the mesh's record marks it as a support model. Its cut then becomes the only
    // child of a slice, 5 x 5 = 25 in area, and the outline of the slice itself keeps the 100 of
    // the part.
    model->record.flags |= 0x80;
    ASSERT_EQ(g->sliceMesh(), RUVO_OK);
    for (entitySlice *s : slicesOf(g)) {
        ASSERT_EQ(s->children.size(), 1u);
        EXPECT_NEAR(outlineArea(s->children[0]), 25.0, 0.01);
        EXPECT_NEAR(outlineArea(s), 100.0, 0.01);
    }
}

TEST_F(SliceGroupTest, MeshPensGiveNamedSubSlicesPerMesh) {
    entitySliceGroup *g = newGroup(100000);
    g->params.sliceFlags |= SLICE_FLAG_MESH_PENS;
    entitySliceMesh *a = addMesh(g, box(0, 0, 0, 10, 10, 2), "Left");
    entitySliceMesh *b = addMesh(g, box(20, 0, 0, 30, 10, 2), "Right");
    a->record.pens[0] = 3;
    b->record.pens[0] = 5;
    ASSERT_EQ(g->sliceMesh(), RUVO_OK);
    const std::vector<entitySlice *> slices = slicesOf(g);
    ASSERT_EQ(slices.size(), 2u);
    for (entitySlice *s : slices) {
        ASSERT_EQ(s->children.size(), 2u);
        // With pens per mesh the slice is only a container. Its outlines lie in one sub-slice per
        // mesh, and the slice has no geometry of its own.
        EXPECT_EQ(s->geometry, nullptr);
        for (entityBase *c : s->children) {
            auto *sub = static_cast<entitySlice *>(c);
            // sliceData[0] of a sub-slice holds the uid of its mesh. The test finds the mesh
            // through it and does not rely on the order of the sub-slices; the last check makes
            // sure that both meshes turn up once.
            entitySliceMesh *from = sub->sliceData[0] == int32_t(a->uid) ? a : b;
            EXPECT_EQ(sub->sliceData[0], int32_t(from->uid));
            EXPECT_EQ(sub->name, from->name + " slice data");
            EXPECT_EQ(sub->record.pens[0], from->record.pens[0]);
            EXPECT_NEAR(outlineArea(sub), 100.0, 0.01);
        }
        EXPECT_NE(static_cast<entitySlice *>(s->children[0])->sliceData[0],
                  static_cast<entitySlice *>(s->children[1])->sliceData[0]);
    }
}

TEST_F(SliceGroupTest, DeferredSlicingFillsOnlyTheFirstLayer) {
    entitySliceGroup *g = newGroup(100000);
    g->params.sliceFlags |= SLICE_FLAG_DEFERRED;
    addMesh(g, box(0, 0, 0, 10, 10, 4), "Cube");
    ASSERT_EQ(g->sliceMesh(), RUVO_OK);
    const std::vector<entitySlice *> slices = slicesOf(g);
    // The slices for all four layers exist after a deferred run and know their index, but those
    // behind the first have no points until somebody fills them.
    ASSERT_EQ(slices.size(), 4u);
    EXPECT_NEAR(outlineArea(slices[0]), 100.0, 0.01);
    EXPECT_EQ(slices[3]->pointCount, 0u);
    EXPECT_EQ(slices[3]->sliceIndex(), 3);

    // What the marking run does for the next layer: fill the given slice in a worker.
    finishedLayers finished;
    runningLayers running;
    ruvoMutex *mapMutex = ruvo_thread_mutex_create();
    ruvoSignal *signal = ruvo_thread_signal_create();
    double z = slices[2]->z;
    uint32_t index = 2;
    ASSERT_EQ(g->startLayerSlice(true, &z, 1.0, &index, &finished, &running, mapMutex, signal, slices[2], true, nullptr),
              RUVO_OK);
    // startLayerSlice() has already moved index and height on to the following layer when it
    // returns, without waiting for the worker. A caller can start the next layer straight away,
    // but must keep the old index to look up this result.
    EXPECT_EQ(index, 3u);
    EXPECT_NEAR(z, slices[2]->z + 1.0, 1e-9);
    // The map is checked before waiting, so a signal given early is not missed for good. The mutex
    // is let go before the wait, as the worker needs it to enter its result. The loop has an end,
    // so a worker that never reports makes the test fail and not hang.
    for (int i = 0; i < 50; ++i) {
        ruvo_thread_mutex_lock(mapMutex);
        const bool done = finished.count(2) != 0;
        ruvo_thread_mutex_unlock(mapMutex);
        if (done) break;
        ruvo_thread_signal_wait(signal, 100);
    }
    ASSERT_EQ(finished.count(2), 1u);
    EXPECT_EQ(sliceOfRecord(finished[2]), slices[2]);
    // The caller must release the finished record. The slice belongs to the group and stays, and
    // its outline is measured afterwards.
    releaseSliceRecord(finished[2]);
    EXPECT_TRUE(running.empty());
    EXPECT_NEAR(outlineArea(slices[2]), 100.0, 0.01);
    // Mutex and signal may go only when no worker can still touch them, which is why the test
    // first makes sure that running is empty.
    ruvo_thread_mutex_release(mapMutex);
    ruvo_thread_signal_release(signal);
}

// ---- Cleaner --------------------------------------------------------------------------

TEST_F(SliceGroupTest, CleanerCyclesAndShapes) {
    entitySliceGroup *g = newGroup();
    addMesh(g, box(0, 0, 0, 20, 10, 1), "Plate");
    entitySliceCleaner *cleaner = g->addSliceCleaner();
    ASSERT_NE(cleaner, nullptr);
    // A group has a single cleaner; asking again gives back the existing one.
    EXPECT_EQ(g->addSliceCleaner(), cleaner);
    ASSERT_EQ(cleaner->pointCount, 5u);
    EXPECT_TRUE(cleaner->performCleanCycle());  // a new cleaner is due at once
    cleaner->reset();
    // After a reset four calls answer no and the fifth yes, so the interval of a new cleaner is 5
    // and performCleanCycle() does the counting itself.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(cleaner->performCleanCycle()) << i;
    EXPECT_TRUE(cleaner->performCleanCycle());

    // Circle around the 20 x 10 box.
    entitySliceCleaner circle(nullptr, project, g);
    circle.updateOutput(true, false, false);
    circle.mode = ENTITY_SLICE_CLEANER_MODE_CIRCLE;
    circle.createGenericShape();
    ASSERT_EQ(circle.pointCount, 101u);
    // The circle starts at its top point. The box has its centre at (10, 5) and the radius is half
    // its longer side, 10, which gives (10, 15). The 101 points are 100 steps and the closing
    // point.
    EXPECT_NEAR(circle.geometry[0].x, 10.0, 1e-9);
    EXPECT_NEAR(circle.geometry[0].y, 15.0, 1e-9);
    EXPECT_EQ(circle.geometry[100].flags, uint32_t(DRVX_POINT_LAST));

    // Concatenation unites the slices since the last cleaning.
    entitySliceCleaner concat(nullptr, project, g);
    concat.reset();
    // The first square has 100, the second adds the strip from x = 10 to 15 and the third the
    // strip from y = 10 to 15, 50 each. The union is 200, while plain adding of the squares would
    // give 300.
    const std::vector<std::vector<double>> squares = {{0, 0, 10, 10}, {5, 0, 15, 10}, {0, 5, 10, 15}};
    std::vector<entityPrimary *> parts;
    for (const auto &q : squares) parts.push_back(rectangle(nullptr, q[0], q[1], q[2], q[3]));
    for (entityPrimary *p : parts) concat.startCleanLoop(p);
    // The uniting may still be going on after startCleanLoop(), so the shape is read only after
    // this wait.
    concat.waitForCleanLoop();
    EXPECT_NEAR(outlineArea(&concat), 200.0, 0.01);
    concat.clearConcatShape();
    EXPECT_EQ(concat.pointCount, 0u);
    // With closed lines, outlines still make a shape.
    concat.closing = 1;
    concat.startCleanLoop(parts[0]);
    EXPECT_NEAR(outlineArea(&concat), 100.0, 0.01);
    concat.enlarge = 1.0;
    concat.interval = 1;
    // The enlargement takes effect when a cleaning is due, not when a slice is added: the area was
    // still 100 before. An interval of 1 makes this call due. The square grows by 1 mm on all
    // sides, so 12 x 12 = 144, with a little tolerance.
    EXPECT_TRUE(concat.performCleanCycle());
    EXPECT_NEAR(outlineArea(&concat), 144.0, 0.05);
    // The cleaner took only the outlines it needed. The parts still belong to the test, which
    // deletes them.
    for (entityPrimary *p : parts) delete p;
}

// ---- Editing across slices ----------------------------------------------------------------

std::vector<entityBase *> copiesIn(entitySliceGroup *g, uint8_t id) {
    // The search covers the children of the group and one level below them, in drawing order. The
    // tests rely on that order when they compare the result with consecutive slices.
    std::vector<entityBase *> out;
    for (entityBase *c : g->children) {
        if (c->record.copySetId == id) out.push_back(c);
        if (entityGroup *sub = c->getSubElements())
            for (entityBase *s : sub->children)
                if (s->record.copySetId == id) out.push_back(s);
    }
    return out;
}

TEST_F(SliceGroupTest, ElementCopiedIntoARangeOfSlicesAndRemovedWithItsCopies) {
    entitySliceGroup *g = newGroup(100000);
    addMesh(g, box(0, 0, 0, 10, 10, 10), "Cube");
    g->rebuild(1, 0);
    ASSERT_EQ(g->params.sliceCount, 10u);
    const std::vector<entitySlice *> slices = slicesOf(g);

    int asked = 0;
    // The hook stands in for the range dialog. It gets the proposed range, here from the slice of
    // the element to the last one, may change it through the pointers, and confirms by returning
    // true. Both ends are included and count from 1.
    sliceRangeDialog() = [&](const wxString &title, int *start, int *end, int max) {
        ++asked;
        EXPECT_EQ(title, "Add element to slices");
        EXPECT_EQ(*start, 3);  // the slice the element was attached to
        EXPECT_EQ(*end, 10);
        EXPECT_EQ(max, 10);
        *start = 3;
        *end = 7;
        return true;
    };
    // The element names its slice as parent but has not been added there yet; addElementToSlices()
    // does that and makes the clones for the other slices.
    auto *hatch = new entityAdditional(nullptr, project, slices[2]);
    hatch->name = "Hatch";
    ASSERT_TRUE(g->addElementToSlices(hatch, nullptr, slices[2], false));
    EXPECT_EQ(asked, 1);
    const uint8_t id = hatch->record.copySetId;
    // Zero means that an element belongs to no copy set, so an id from a set must differ from it.
    EXPECT_NE(id, 0);
    const std::vector<entityBase *> copies = copiesIn(g, id);
    ASSERT_EQ(copies.size(), 5u);  // the element in slice 3, clones in 4 to 7
    EXPECT_EQ(copies[0], hatch);
    EXPECT_EQ(hatch->parent, slices[2]);
    for (size_t k = 0; k < copies.size(); ++k) EXPECT_EQ(copies[k]->parent, slices[2 + k]);

    // A second set takes the next free id; a set shares its pen.
    auto *other = new entityAdditional(nullptr, project, slices[0]);
    sliceRangeDialog() = [](const wxString &, int *start, int *end, int) {
        *start = 1;
        *end = 2;
        return true;
    };
    ASSERT_TRUE(g->addElementToSlices(other, nullptr, slices[0], false));
    EXPECT_NE(other->record.copySetId, id);
    hatch->record.pens[0] = 7;
    // The pen was changed on one member only. The call finds the others by their shared id, and
    // the element of the second set must keep its pen.
    propagatePenToCopies(g, hatch, false);
    for (entityBase *c : copiesIn(g, id)) EXPECT_EQ(c->record.pens[0], 7);
    EXPECT_NE(other->record.pens[0], 7);

    // Removing one copy removes the set, also copies that are children of the group.
    auto *loose = new entityAdditional(nullptr, project, g);
    loose->record.copySetId = id;
    // The qualified call runs the base class version of addChild() directly. The id is given by
    // hand, so this element is a member of the set that lies beside the slices and not inside one.
    g->entityGroup::addChild(loose, nullptr, false, false);
    g->removeElementFromSlices(copies[3], false);
    EXPECT_TRUE(copiesIn(g, id).empty());
    EXPECT_EQ(copiesIn(g, other->record.copySetId).size(), 2u);

    // Without a confirmed range the element joins the group alone.
    sliceRangeDialog() = nullptr;
    auto *single = new entityAdditional(nullptr, project, slices[0]);
    ASSERT_TRUE(g->addElementToSlices(single, nullptr, slices[0], false));
    // Without a hook no range is confirmed, but the element is not lost: it becomes a direct child
    // of the group, outside any copy set.
    EXPECT_EQ(single->parent, g);
    EXPECT_EQ(single->record.copySetId, 0);
}

// A new element of the plug-in being created goes in behind every slice of
// the confirmed range, all of one copy set; a cancelled range makes nothing,
// and making stops at the first element that cannot be made.
TEST_F(SliceGroupTest, NewElementPlacedBehindEverySliceOfTheRange) {
    entitySliceGroup *g = newGroup(100000);
    addMesh(g, box(0, 0, 0, 10, 10, 10), "Cube");
    g->rebuild(1, 0);
    ASSERT_EQ(g->params.sliceCount, 10u);
    int made = 0, failAt = -1;
    // The callback counts its calls and returns null on the one chosen by failAt. The starting
    // value -1 is not reached, because the counter only takes positive values.
    auto make = [&](entitySliceGroup *into) -> entityBase * {
        if (++made == failAt) return nullptr;
        auto *e = new entityPrimary(nullptr, project, into);
        e->newUiParameters()->name = "Circle";
        return e;
    };
    sliceRangeDialog() = [](const wxString &title, int *start, int *end, int max) {
        EXPECT_EQ(title, "Add element to slices");
        EXPECT_EQ(*start, 1);
        EXPECT_EQ(*end, 10);
        EXPECT_EQ(max, 10);
        return false;
    };
    EXPECT_FALSE(g->addNewElementToSlices(make));
    // A cancelled dialog must be noticed before the first element is made, otherwise the new
    // element would belong to nobody.
    EXPECT_EQ(made, 0);

    std::vector<std::pair<wxString, wxString>> progress;
    sliceProgressOpened() = [&](const wxString &title, const wxString &message, int range) {
        progress.emplace_back(title, message + wxString::Format(" %d", range));
    };
    sliceRangeDialog() = [](const wxString &, int *start, int *end, int) {
        *start = 3;
        *end = 6;
        return true;
    };
    ASSERT_TRUE(g->addNewElementToSlices(make));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].first, "Modify Slice Group");
    EXPECT_EQ(progress[0].second, "Adding elements to slice group 4");
    std::vector<int> behind;  // the slice number each new element follows
    uint8_t id = 0;
    int slice = 0;
    // The counter rises at a slice, so a new element found later in the list gets the number of
    // the slice it stands behind. Process steps lie in between and are skipped by the type check.
    for (entityBase *c : g->children) {
        if (c->type == ENTITY_TYPE_SLICE) ++slice;
        if (c->type != ENTITY_TYPE_PRIMARY) continue;
        behind.push_back(slice);
        id = c->record.copySetId;
        EXPECT_EQ(c->record.sliceNumber, slice);
        // The name is the one from the plug-in's parameters with the copy set id added, so the
        // members of one set have the same name.
        EXPECT_EQ(c->name, wxString::Format("Circle %d", int(id)));
        EXPECT_EQ(c->parent, g);
    }
    EXPECT_EQ(behind, std::vector<int>({3, 4, 5, 6}));
    EXPECT_NE(id, 0);
    EXPECT_EQ(copiesIn(g, id).size(), 4u);

    // The third element cannot be made: the two before it stay.
    made = 0;
    failAt = 3;
    skrvtest::MessageBoxRecorder boxes;
    EXPECT_TRUE(g->addNewElementToSlices(make));
    EXPECT_EQ(made, 3);
    EXPECT_EQ(boxes.count(), 1u);  // the error box of code 11
    // The counter still holds the id handed out last, which is that of the set that broke off. The
    // call returns true because two elements were placed before the third failed.
    EXPECT_EQ(copiesIn(g, g->params.copySetCounter).size(), 2u);
    sliceRangeDialog() = nullptr;
    // The hook outlives this function, but it writes to the local list progress by reference. It
    // must be cleared before the list goes out of scope.
    sliceProgressOpened() = nullptr;
}

// Long operations announce themselves: slicing and removing old layers
// always, handing pens or parameters to slices only beyond 300 children.
TEST_F(SliceGroupTest, ProgressShownForSlicingAndForMoreThanThreeHundredChildren) {
    std::vector<std::string> shown;
    sliceProgressOpened() = [&](const wxString &title, const wxString &message, int range) {
        shown.push_back(std::string((title + ": " + message + wxString::Format(" %d", range)).utf8_str()));
    };
    entitySliceGroup *g = newGroup(100000);
    addMesh(g, box(0, 0, 0, 10, 10, 10), "Cube");
    g->rebuild(1, 0);
    // The first rebuild also announces the removal of old layers although there are none, with a
    // range of 0. In the second rebuild the range is 20, for ten slices and their ten process
    // steps.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Modify Slice Group: Removing old elements from slice group 0");
    // The range counts whole steps between the first and the last layer (9), and 2.
    EXPECT_EQ(shown[1], "Slice 3D Mesh: Slicing 3D Mesh to 2D Layers 11");
    shown.clear();
    g->rebuild(1, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Modify Slice Group: Removing old elements from slice group 20");

    g->params.sliceFlags |= SLICE_FLAG_MESH_PENS;
    entityBase *mesh = g->findSubElement(ENTITY_TYPE_SLICE_MESH);
    // The group is first filled to 250 children, below the limit of 300, and then to 301, just
    // above it. Only the second size may open a progress display.
    for (size_t children : {250u, 301u}) {
        while (g->children.size() < children) g->addChild(new entitySlice(nullptr, project, g), nullptr, false, false);
        shown.clear();
        g->applyMeshPenToSlices(mesh);
        if (children <= 300) {
            EXPECT_TRUE(shown.empty()) << children;
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], "Set Parameters: Applying changed parameters to slices 301");
        }
    }
    sliceProgressOpened() = nullptr;
}

TEST_F(SliceGroupTest, CopySetIdsAreNeverShared) {
    entitySliceGroup *g = newGroup();
    auto *used = new entitySlice(nullptr, project, g);
    used->record.copySetId = 1;
    g->addChild(used, nullptr, false, false);
    // The counter stands at its highest value, so the next id has to wrap round. Zero is passed
    // over, as it means no set.
    g->params.copySetCounter = 255;
    EXPECT_EQ(g->nextCopySetId(), 2);  // past 255, and past 1 which is taken
    for (int id = 1; id <= 255; ++id) {
        auto *s = new entitySlice(nullptr, project, g);
        s->record.copySetId = uint8_t(id);
        g->addChild(s, nullptr, false, false);
    }
    EXPECT_EQ(g->nextCopySetId(), 27);
}

TEST_F(SliceGroupTest, MergedMeshKeepsBothNormalLists) {
    entitySliceGroup *a = newGroup();
    entitySliceGroup *b = newGroup();
    addMesh(a, box(0, 0, 0, 10, 10, 10), "A");
    entitySliceMesh *other = addMesh(b, box(20, 0, 0, 30, 10, 10), "B");
    ASSERT_EQ(other->computeNormals(), RUVO_OK);
    a->mergeMeshFrom(b);
    auto *merged = static_cast<entitySliceMesh *>(a->findSubElement(ENTITY_TYPE_SLICE_MESH));
    EXPECT_EQ(merged->pointCount, 96u);
    // Only the second mesh had its normals computed beforehand. The merged mesh must still hold 12
    // for both boxes, because normal i belongs to triangle i: with the first twelve missing, the
    // normals of the second box would sit at the triangles of the first.
    ASSERT_EQ(merged->meshCount, 24u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(merged->meshPoints[12 + i].x, other->meshPoints[i].x);
        EXPECT_EQ(merged->meshPoints[12 + i].z, other->meshPoints[i].z);
    }
}

TEST_F(SliceGroupTest, ThreeMeshesOfFortyMillimetresArrangeTwoAndOne) {
    projectSettings &ps = project->settings;
    ps.fieldOffsetX[0] = 0;
    ps.fieldSizeX[0] = 100000;
    ps.fieldOffsetY[0] = 100000;
    ps.fieldSizeY[0] = 100000;
    // The arrange settings are shared by the whole program. The test keeps a copy and puts it back
    // at its end, since the dialog hook below overwrites them.
    autoArrangeParams kept = autoArrangeSettings();
    int asked = 0;
    sliceArrangeDialog() = [&](const wxString &title) {
        ++asked;
        EXPECT_EQ(title, "Auto-Arrange 3D Meshes");
        autoArrangeSettings().flags = AUTO_ARRANGE_XY | AUTO_ARRANGE_Z | AUTO_ARRANGE_ALIGN_BOTTOM;
        autoArrangeSettings().borderDistance = 5;
        autoArrangeSettings().elementDistance = 5;
    };
    entitySliceGroup *g = newGroup(100000);
    std::vector<entitySliceMesh *> meshes;
    // The boxes start at heights 0, 1 and 2 and are 4 mm thick, so bringing them to a common
    // bottom really moves two of them.
    for (int i = 0; i < 3; ++i) meshes.push_back(addMesh(g, box(0, 0, i, 40, 20, 4 + i), wxString::Format("M%d", i)));
    g->autoArrangeMeshes();
    EXPECT_EQ(asked, 1);
    std::vector<double> tops;
    for (entitySliceMesh *m : meshes) {
        EXPECT_NEAR(m->cornerBottomRight.z, 0.0, 1e-9);  // all on the lowest bottom
        tops.push_back(m->cornerTopLeft.y);
    }
    // Which mesh lands in which row is left open, so the tops are compared in sorted order. The
    // first row ends 5 mm below the top at 95, and the second follows after 20 mm of mesh and 5 mm
    // of gap at 70. Two meshes of 40 mm need 95 mm of width; a third would not fit.
    std::sort(tops.begin(), tops.end());
    EXPECT_NEAR(tops[2], 95.0, 1e-9);
    EXPECT_NEAR(tops[1], 95.0, 1e-9);  // two in the first row
    EXPECT_NEAR(tops[0], 70.0, 1e-9);  // one in the second
    sliceArrangeDialog() = nullptr;
    autoArrangeSettings() = kept;
}

// ---- Project files ----------------------------------------------------------------------

TEST_F(SliceGroupTest, SlicedGroupComesBackFromASavedProject) {
    entitySliceGroup *g = newGroup(100000);
    g->name = "Part";
    g->params.sliceFlags |= SLICE_FLAG_SUPPORT | SLICE_FLAG_ENCLOSE;
    g->params.stepRepeat[2] = 4;
    entitySliceMesh *mesh = addMesh(g, box(0, 0, 0, 10, 10, 3), "Cube");
    ASSERT_EQ(mesh->computeNormals(), RUVO_OK);
    addMesh(g, cone(3, 3, 16), "Cone");
    entitySliceCleaner *cleaner = g->addSliceCleaner();
    cleaner->mode = ENTITY_SLICE_CLEANER_MODE_RECT;
    cleaner->interval = 7;
    cleaner->enlarge = 0.25;
    g->rebuild(1, 0);
    ASSERT_EQ(slicesOf(g).size(), 3u);
    // A negative value in a word that is otherwise unused shows whether the sign survives the
    // file.
    slicesOf(g)[1]->sliceData[5] = -3;
    refreshTree(root());

    const bytes first = save(project);
    projectData *back = newProject();
    ASSERT_EQ(load(back, first), RUVO_OK);
    // The element chunks come out of the loaded project as they went in.
    EXPECT_EQ(elementChunks(save(back)), elementChunks(first));
    // Two empty results would also compare equal, so this makes sure that the comparison above had
    // something to compare.
    EXPECT_FALSE(elementChunks(first).empty());

    ASSERT_EQ(back->rootGroup->children.size(), 1u);
    auto *loaded = dynamic_cast<entitySliceGroup *>(back->rootGroup->children[0]);
    ASSERT_NE(loaded, nullptr);
    // The record as stored (the micrometre fields are made when writing).
    uint8_t stored[2][SLICE_GROUP_PARAMS_SIZE];
    // Both records are compared in their encoded form, so padding and fields that are not stored
    // play no part.
    encodeSliceParams(g->params, stored[0]);
    encodeSliceParams(loaded->params, stored[1]);
    EXPECT_EQ(std::memcmp(stored[0], stored[1], SLICE_GROUP_PARAMS_SIZE), 0);
    ASSERT_EQ(loaded->children.size(), g->children.size());
    for (size_t i = 0; i < g->children.size(); ++i) {
        EXPECT_EQ(loaded->children[i]->type, g->children[i]->type);
        EXPECT_EQ(loaded->children[i]->name, g->children[i]->name);
        EXPECT_EQ(loaded->children[i]->pointCount, g->children[i]->pointCount);
    }
    EXPECT_EQ(slicesOf(loaded)[1]->sliceData[5], -3);
    EXPECT_EQ(slicesOf(loaded)[0]->children.size(), slicesOf(g)[0]->children.size());
    entityGroup *meshes = loaded->meshList();
    ASSERT_NE(meshes, nullptr);
    ASSERT_EQ(meshes->children.size(), 3u);
    EXPECT_EQ(meshes->children[0]->name, "Cone");
    // The cube is the second entry. Its 12 normals, one per triangle, must come from the file, as
    // the test does not compute them for the loaded mesh.
    EXPECT_EQ(meshes->children[1]->meshCount, 12u);
    entitySliceCleaner *c = loaded->findCleaner();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mode, ENTITY_SLICE_CLEANER_MODE_RECT);
    EXPECT_EQ(c->interval, 7u);
    EXPECT_DOUBLE_EQ(c->enlarge, 0.25);

    // Damaged copies of the file load what they can and never crash.
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        bytes damaged = first;
        if (round % 2)
            damaged.resize(12 + random() % (damaged.size() - 12));
        // The damage starts behind the 12-byte file header, so the reader gets past it and meets
        // the broken chunks.
        for (int flips = 0; flips < 8; ++flips) damaged[12 + random() % (damaged.size() - 12)] = uint8_t(random());
        // The result of loading is not looked at: success and failure are both allowed. The
        // project stays in others, so TearDown also releases whatever a broken file has left in
        // it.
        projectData *p = newProject();
        load(p, damaged);
    }
}

}  // namespace

namespace {

// The bytes the process has allocated and not freed (its live heap): what a
// leak raises. Resident memory also holds what the allocator keeps back for
// the worker threads' arenas after they freed it, which tells nothing about
// whether the slicing freed its own.
double liveHeapMb() {
    // uordblks counts the blocks in use inside the allocator's arenas, and hblkhd the large blocks
    // that were mapped on their own. Big point arrays may be of the second kind, so leaving it out
    // could hide a leak.
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

// A latitude-longitude sphere standing on z = 0.
std::vector<drvx_point> sphere(int rings, int segments, double radius) {
    auto at = [&](int ring, int segment) {
        // Ring 0 is the top pole at twice the radius and the last ring the bottom pole at z = 0.
        // The radius added to the height lifts the sphere from the origin onto the plane.
        const double theta = PI * ring / rings, phi = 2 * PI * segment / segments;
        return drvx_point{radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                          radius + radius * std::cos(theta), 0};
    };
    std::vector<drvx_point> m;
    for (int s = 0; s < segments; ++s)
        for (int r = 0; r < rings; ++r) {
            // A cell between two rings and two meridians is split into two triangles. At the poles
            // one of them shrinks to practically no area, so the slicing also gets such triangles.
            // With 100 rings and 400 segments the mesh has 80000 triangles.
            addTriangle(m, at(r, s), at(r + 1, s), at(r + 1, s + 1));
            addTriangle(m, at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    return m;
}

}  // namespace

// Slicing again replaces the layers: what the earlier run made is freed, so
// repeated runs hold what one run holds, and removing the group frees it all.
TEST_F(SliceGroupTest, SlicingAgainFreesTheLayersItReplaces) {
    for (int workers : {1, 8}) {
        setSliceWorkerLimit(workers);
        // The starting point is taken before the group exists, so held covers the mesh, its layers
        // and the group itself.
        const double before = liveHeapMb();
        entitySliceGroup *g = newGroup(5000);  // 0.05 mm
        g->params.closeDistance = 1000;
        addMesh(g, sphere(100, 400, 12.5), "Sphere");
        std::vector<double> after;
        for (int run = 0; run < 4; ++run) {
            ASSERT_EQ(resliceGroup(g), RUVO_OK);
            // The sphere is 25 mm high and the distance 0.05 mm, which makes 500 layers. The same
            // count in the four runs makes their memory comparable.
            ASSERT_EQ(g->params.sliceCount, 500u);
            after.push_back(liveHeapMb());
        }
        const double held = after[0] - before;
        // The limits below are a tenth of this amount. If the first run held next to nothing,
        // ordinary small differences in the heap would already exceed them.
        ASSERT_GT(held, 1.0);
        for (size_t run = 1; run < after.size(); ++run)
            EXPECT_LT(std::fabs(after[run] - after[0]), 0.1 * held)
                << workers << " workers, run " << run + 1 << ": " << after[run] - before << " MB held, first run "
                << held << " MB";
        // The group is removed inside the loop, so its memory can be compared with the starting
        // point and the next worker count begins without it.
        root()->removeChild(g, true, false);
        EXPECT_LT(liveHeapMb() - before, 0.1 * held) << workers << " workers: the removed group left memory behind";
    }
}
