// Mesh files into a project in memory: known solids through every format
// (same volume and box), the frame's choices (slice group, target group,
// ground shape, scale, axes) and each reader's cases and hostile files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/sliceWorkers.h"
#include "importTestEnv.h"
#include "import/mesh/mesh.h"
#include "import/mesh/meshAssimp.h"
#include "import/mesh/meshHelperWire.h"
#include "import/mesh/rwxExport.h"
#include "model/elements/entityGroundShape.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"

namespace {

using importtest::ImportTest;

// The trailing slash lets a test append a file name directly, as in fixtures + "cube.stl" or
// fixtures + "hostile/" + name.
const std::string fixtures = std::string(SKRV_MESH_FIXTURES) + "/";

// Volume and axis-aligned box of one solid, in the file's own axes. The member order matters,
// because the table of exact figures fills it by position: {1000, {0, 0, 0}, {10, 10, 10}} is
// volume, low corner, high corner.
struct solidFigures {
    double volume;
    double lo[3], hi[3];
};

// Signed tetrahedra from the origin over every polygon (a fan from its
// first corner; the closing point repeats the first).
// With fours, every four points are a triangle whatever their flags.
solidFigures figuresOf(const entityBase *e, bool swapYZ, bool fours = false) {
    // The box starts inside out, so the first point sets both ends on each axis. An element
    // without points keeps these values and a volume of 0, which then fails the comparison with a
    // real solid.
    solidFigures f{0, {1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
    std::vector<std::array<double, 3>> poly;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        const drvx_point &q = e->geometry[i];
        // Some readers store the file's (x, y, z) as (x, z, y). Swapping back here lets one box
        // serve for all formats: a stored (1, 3, 2) with swapYZ becomes (1, 2, 3) again.
        const std::array<double, 3> p{q.x, swapYZ ? q.z : q.y, swapYZ ? q.y : q.z};
        for (int a = 0; a < 3; ++a) {
            f.lo[a] = std::min(f.lo[a], p[a]);
            f.hi[a] = std::max(f.hi[a], p[a]);
        }
        poly.push_back(p);
        // Points gather in poly until a polygon is complete: at the flagged point, or with fours
        // at indices 3, 7, 11 and so on. Points after the last complete polygon still widen the
        // box but add no volume.
        if (fours ? i % 4 != 3 : !(q.flags & DRVX_POINT_LAST)) continue;
        // The closing point is counted in poly.size(), so a triangle has 4 entries and gives k =
        // 1, and a quad has 5 and gives k = 1 and 2. Writing k + 2 on the left instead of size() -
        // 2 on the right keeps a polygon of fewer than two points from wrapping the unsigned size.
        for (size_t k = 1; k + 2 < poly.size(); ++k) {
            const auto &p0 = poly[0], &p1 = poly[k], &p2 = poly[k + 1];
            // This is p0 · (p1 × p2) / 6, the signed volume of the tetrahedron between the origin
            // and the triangle. Corners (1,0,0), (0,1,0), (0,0,1) give 1/6. Over a closed surface
            // with consistent winding the parts outside the solid cancel, so the origin need not
            // lie inside it.
            f.volume += (p0[0] * (p1[1] * p2[2] - p1[2] * p2[1]) - p0[1] * (p1[0] * p2[2] - p1[2] * p2[0]) +
                         p0[2] * (p1[0] * p2[1] - p1[1] * p2[0])) /
                        6.0;
        }
        poly.clear();
    }
    // Swapping two axes mirrors the solid and turns the sign of the sum, as does the opposite
    // winding. Formats are compared by size alone, so the sign is dropped here.
    f.volume = std::fabs(f.volume);
    return f;
}

// Every polygon of the element is a triangle (four points).
bool onlyTriangles(const entityBase *e) {
    // The flag has to stand at indices 3, 7, 11 and so on and nowhere else; a flag missing there
    // fails just as an extra one does.
    for (uint32_t i = 0; i < e->pointCount; ++i)
        if (bool(e->geometry[i].flags & DRVX_POINT_LAST) != (i % 4 == 3)) return false;
    // The loop alone would accept a tail of one to three unflagged points, so the count is checked
    // as well. An element without points passes.
    return e->pointCount % 4 == 0;
}

// Shared setup and shortcuts for the mesh tests. importPath and importText go through the whole
// dispatcher, readAs runs one reader's table row with the dialog hook, and parseWith runs a bare
// parse function on a builder. A test picks the narrowest of these that still passes through the
// code it is about.
class MeshImportTest : public ImportTest {
  protected:
    void SetUp() override {
        ImportTest::SetUp();
        // New slice groups take their distance from these shared parameters, as the sliced cube
        // test checks. 100000 stands for a distance of 1, since the dialog test sees 0.1 stored as
        // 10000.
        lastSliceGroupParams().sliceDistance = 100000;
        setSliceWorkerLimit(0);
        // The dialog hook is shared state that outlives a test. It is saved and cleared here so
        // that a test starts without a hook, whatever was installed before, and TearDown puts it
        // back.
        savedDialog = meshImportDialog();
        meshImportDialog() = nullptr;
    }
    void TearDown() override {
        meshImportDialog() = savedDialog;
        ImportTest::TearDown();
    }

    // The first mesh of what an import placed.
    static entitySliceMesh *meshOf(entityBase *placed) {
        // A refused import returns null, and passing that on lets a test write
        // meshOf(importPath(...)) and check one pointer.
        if (!placed) return nullptr;
        // A ground shape is itself the mesh and has no group around it, so the type tag decides
        // before the cast to a slice group is tried.
        if (placed->type == ENTITY_TYPE_GROUND_SHAPE) return static_cast<entitySliceMesh *>(placed);
        auto *g = dynamic_cast<entitySliceGroup *>(placed);
        // The mesh list may be absent or empty, and both cases answer null here because back() on
        // an empty container is undefined.
        if (!g || !g->meshList() || g->meshList()->children.empty()) return nullptr;
        return dynamic_cast<entitySliceMesh *>(g->meshList()->children.back());
    }
    // Runs the full import as the program would, including the choice of reader. It is silent by
    // default, so tests that depend on the dialog's answers use readAs instead.
    entityBase *importPath(const wxString &p, int *code, entityGroup *target = nullptr, bool silent = true,
                           engineInitData *engine = nullptr) {
        return importFile("part", p, project, false, false, false, target, silent, code, engine, nullptr);
    }
    // The text is written to a file under the given name first, so the suffix in that name takes
    // part in choosing the reader, just as with a user's file.
    entityBase *importText(const std::string &name, const std::string &text, int *code, entityGroup *target = nullptr,
                           bool silent = true, engineInitData *engine = nullptr) {
        return importPath(file(name, text), code, target, silent, engine);
    }

    // A reader's row as the dispatcher runs it, with its dialog (the hook)
    // asked; the list as the reader left it.
    int readAs(importFormat format, const std::string &name, const std::string &bytes, importElementList &list,
               entityGroup *target = nullptr, engineInitData *engine = nullptr) {
        importRequest r;
        r.ctx = ctx;
        // Not silent, unlike the default of importPath: this is what lets the installed hook
        // supply the answers.
        r.ctx.silent = false;
        r.ctx.name = "part";
        r.ctx.engine = engine;
        r.ctx.targetSliceGroup = target;
        r.path = file(name, bytes);
        int code = 0;
        // text and ownedText start as the same buffer: text is what the reader parses, ownedText
        // is what has to be freed. Keeping the second pointer means the right address is freed
        // even if a reader moves text on.
        r.text = r.ownedText = readFileLowerCase(r.path, &r.size, &code);
        startList(list);
        code = getImportFormat(format).read(r, list);
        // Freed after the reader has returned, so nothing left in the list may point into the
        // file's text.
        free(r.ownedText);
        return code;
    }

    // The reader on its own with answers given: code and the builder's list.
    int parseWith(int (*parse)(meshBuilder &, const char *), const std::string &text, importElementList &list,
                  double scale = 1.0) {
        // The builder writes into the caller's list, which must have been prepared with startList.
        // The order is fixed: answers first, then an element to receive points, then the parser,
        // then finish.
        meshBuilder b(ctx, list);
        meshImportAnswers a;
        a.scaleFactor = scale;
        b.beginWith(a);
        b.newElement();
        // The parser's return value is not looked at. The builder remembers a failure and finish
        // returns it, so the tests that expect an error also check that the code survives this
        // way.
        parse(b, text.c_str());
        return b.finish();
    }
    // Unlike meshOf this looks into a list that has not been placed in the project. It answers
    // null when the first element is not a slice group, which is what a refused import leaves
    // behind.
    static entitySliceMesh *listedMesh(importElementList &list) {
        auto *g = dynamic_cast<entitySliceGroup *>(list.first());
        return g ? dynamic_cast<entitySliceMesh *>(g->meshList()->children.back()) : nullptr;
    }

    meshDialogFn savedDialog = nullptr;
};

// ---- the oracle: every solid through every format ----

TEST_F(MeshImportTest, KnownSolidsAgreeAcrossFormats) {
    // swapYZ marks the formats whose readers store (x, z, y), so that figuresOf can turn the
    // points back to the file's axes before comparing.
    struct format {
        const char *suffix;
        bool swapYZ;
    };
    // The first entry supplies the reference figures for the others, so a failure in the text STL
    // reader can show up as a mismatch in every later format.
    const format formats[] = {{".stl", false}, {"_bin.stl", false}, {".off", true}, {".ply", false},
                              {"_bin.ply", false}, {".obj", true},  {".3ds", true}, {".amf", false},
                              {".3mf", false},  {".dae", false}};
    // The cylinder's 750 is that of a twelve-sided prism and not of a round one: 12 / 2 · 5² · sin
    // 30° = 75 for the base, times the height of 10. The sphere has no entry and is therefore
    // checked only against the first format.
    const std::map<std::string, solidFigures> exact = {
        {"cube", {1000, {0, 0, 0}, {10, 10, 10}}},
        {"box", {1000, {0, 0, 0}, {20, 10, 5}}},
        {"cylinder", {750, {-5, -5, 0}, {5, 5, 10}}},
    };
    for (const char *solid : {"cube", "box", "cylinder", "sphere"}) {
        // The reference is reset for each solid and then taken from the first format read.
        bool haveReference = false;
        solidFigures reference{};
        for (const format &f : formats) {
            const std::string name = fixtures + solid + f.suffix;
            int code = 0;
            entityBase *placed = importPath(wxString::FromUTF8(name.c_str()), &code);
            ASSERT_EQ(code, RUVO_OK) << name;
            entitySliceMesh *mesh = meshOf(placed);
            ASSERT_NE(mesh, nullptr) << name;
            // 3MF and AMF flag only the end of each triangle block.
            const bool blocks = strstr(f.suffix, "mf") != nullptr;
            // In the block formats the flags cannot show where a triangle ends, so the format
            // itself vouches for groups of four points. For the others the flags are tested, and a
            // file that keeps larger polygons skips the check on normals.
            if (blocks || onlyTriangles(mesh)) {
                EXPECT_EQ(mesh->meshCount, mesh->pointCount / 4) << name << ": one normal per triangle";
            }
            const solidFigures got = figuresOf(mesh, f.swapYZ, blocks);
            if (!haveReference) {
                reference = got;
                haveReference = true;
            }
            // The tolerance is relative, with a floor for solids smaller than 1: a volume of 1000
            // allows 0.1, a volume of 0.5 still allows 0.0001.
            const double tol = 1e-4 * std::max(1.0, reference.volume);
            EXPECT_NEAR(got.volume, reference.volume, tol) << name;
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(got.lo[a], reference.lo[a], 1e-4) << name << " axis " << a;
                EXPECT_NEAR(got.hi[a], reference.hi[a], 1e-4) << name << " axis " << a;
            }
            auto known = exact.find(solid);
            if (known != exact.end()) {
                // Agreement between formats would not show a mistake that the readers share, so
                // the solids with known figures are also held against numbers that come from no
                // reader.
                EXPECT_NEAR(got.volume, known->second.volume, 1e-4 * known->second.volume) << name;
                for (int a = 0; a < 3; ++a) {
                    EXPECT_NEAR(got.lo[a], known->second.lo[a], 1e-4) << name;
                    EXPECT_NEAR(got.hi[a], known->second.hi[a], 1e-4) << name;
                }
            }
            // Takes the solid out again so that forty imports do not pile up in one project.
            // placed must not be used after this.
            root()->removeChild(placed, true, false);
        }
    }
}

// Goes one step past the import: the cube's triangles are sliced, and the area of each layer shows
// whether the mesh was closed and stored at the right size.
TEST_F(MeshImportTest, SlicedCubeLayersHaveTheCrossSection) {
    int code = 0;
    entityBase *placed = importPath(wxString::FromUTF8((fixtures + "cube.stl").c_str()), &code);
    ASSERT_EQ(code, RUVO_OK);
    auto *g = dynamic_cast<entitySliceGroup *>(placed);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->params.sliceDistance, 100000u);
    ASSERT_EQ(resliceGroup(g), RUVO_OK);
    int slices = 0;
    for (entityBase *c : g->children) {
        // The group also has children that are not slices, such as its mesh list, and a slice may
        // carry no geometry; neither has an area to check.
        if (c->type != ENTITY_TYPE_SLICE || !c->geometry) continue;
        ++slices;
        double area = 0;
        uint32_t start = 0;
        for (uint32_t i = 0; i < c->pointCount; ++i) {
            const drvx_point &a = c->geometry[i];
            // Shoelace sum over several polygons in one point array. At a flagged point the edge
            // runs back to the polygon's start, otherwise to the next point. If the polygon
            // already repeats its first corner, that last edge has no length and adds 0. Reading i
            // + 1 relies on the final point of the array being flagged.
            const drvx_point &b = (c->geometry[i].flags & DRVX_POINT_LAST) ? c->geometry[start] : c->geometry[i + 1];
            area += a.x * b.y - b.x * a.y;
            // The next polygon begins right behind the flagged point.
            if (c->geometry[i].flags & DRVX_POINT_LAST) start = i + 1;
        }
        // The sum is twice the area: a 10 by 10 square gives 200 or -200 depending on its
        // direction, hence fabs and the division by 2.
        EXPECT_NEAR(std::fabs(area) / 2, 100.0, 0.01);
    }
    // With a height of 10 and a distance of 1, the planes at 1 to 9 cut through the inside.
    // Whether the faces at 0 and 10 also yield a slice is left open, so 9 is the lower bound.
    EXPECT_GE(slices, 9);
}

// ---- the frame ----

TEST_F(MeshImportTest, DialogAnswersScaleAxesAndSlicing) {
    // The lambda given to the hook captures nothing, so what it shares with the test has to be
    // static. Statics keep their values between runs in one process, which is why answers is reset
    // before use.
    static meshImportAnswers answers;
    static bool withSlices;
    meshImportDialog() = [](wxWindow *, projectData *, const wxString &, bool with, entitySliceGroup *,
                            engineInitData *, meshImportAnswers *a) {
        // Records whether the frame asked for the slicing choices too, or for the scale alone as
        // it does with an existing target group.
        withSlices = with;
        *a = answers;
    };
    answers = meshImportAnswers();
    answers.scaleFactor = 2;
    answers.sliceDistance = 0.1;
    answers.tileSize = 20;
    // Two flags are requested, and the check below expects SLICE_FLAG_SUPPORT to be masked out on
    // the way into the group's parameters.
    answers.sliceFlags = SLICE_FLAG_TILES | SLICE_FLAG_SUPPORT;
    importElementList list;
    ASSERT_EQ(readAs(IMPORT_FORMAT_OBJ, "a.obj", "mtllib x\nv 1 2 3\nv 0 0 0\nv 1 0 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", list),
              RUVO_OK);
    EXPECT_TRUE(withSlices);
    ASSERT_EQ(list.size(), 1u);
    auto *g = dynamic_cast<entitySliceGroup *>(list.first());
    ASSERT_NE(g, nullptr);
    // The dialog's numbers are converted to the group's integers with different factors: the
    // distance 0.1 becomes 10000 (times 100000), while the tile size 20 becomes 20000 (times
    // 1000).
    EXPECT_EQ(g->params.sliceDistance, 10000u);
    EXPECT_EQ(g->params.tileSize, 20000u);
    EXPECT_EQ(g->params.sliceFlags, uint32_t(SLICE_FLAG_TILES)) << "only the dialog's four bits survive";
    entitySliceMesh *mesh = meshOf(g);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "part");
    // OBJ (1, 2, 3) is stored (1, 3, 2), scaled; the normal is not scaled.
    expectPoints(mesh, {{2, 6, 4, 0}, {0, 0, 0, 0}, {2, 0, 0, 0}, {2, 6, 4, DRVX_POINT_LAST}});
    ASSERT_EQ(mesh->meshCount, 1u);
    // The three corners each carry the normal (0, 0, 1), and the stored one is their sum, (0, 0,
    // 3), with z moved to y. With the scale of 2 applied it would be 6.
    EXPECT_DOUBLE_EQ(mesh->meshPoints[0].y, 3.0);

    // STL keeps the file's axes.
    answers.scaleFactor = 1;
    importElementList stl;
    ASSERT_EQ(readAs(IMPORT_FORMAT_STL, "b.stl",
                     "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 0 0 0\nvertex 1 0 0\n"
                     "endloop\nendfacet\nendsolid\n",
                     stl),
              RUVO_OK);
    // The first corner is (1, 2, 3). An STL reader that swapped the axes as the OBJ reader does
    // would put 3 here.
    EXPECT_EQ(meshOf(stl.first())->geometry[0].y, 2.0);

    // The ground shape: no group, one ground shape named after the import.
    answers.importTarget = MESH_TARGET_GROUND_SHAPE;
    importElementList ground;
    ASSERT_EQ(readAs(IMPORT_FORMAT_OFF, "c.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ground), RUVO_OK);
    ASSERT_EQ(ground.size(), 1u);
    entityBase *shape = ground.first();
    EXPECT_EQ(shape->type, ENTITY_TYPE_GROUND_SHAPE);
    // Both bits of 0x801 have to be set; the comparison leaves the remaining flag bits open.
    EXPECT_EQ(shape->record.flags & 0x801, 0x801u);
    EXPECT_EQ(shape->name, "part");
    EXPECT_EQ(meshOf(shape)->meshCount, 0u) << "no computed normals for a ground shape";
}

// The engine's start-up flag has to win over both other sources of the choice: the dialog, which
// answers slices here, and a target group handed in by the caller.
TEST_F(MeshImportTest, StartUpFlagMakesEveryMeshAGroundShape) {
    engineInitData engine;
    engine.intFlags = MESH_INIT_GROUND_ONLY;
    meshImportDialog() = [](wxWindow *, projectData *, const wxString &, bool, entitySliceGroup *, engineInitData *,
                            meshImportAnswers *a) { a->importTarget = MESH_TARGET_SLICES; };
    // The group is added to the root, which holds it from then on; the test does not delete it.
    auto *target = new entitySliceGroup(nullptr, project, root());
    root()->addChild(target, nullptr, false, false);
    // The same import runs without and with a target group, because a target would otherwise
    // decide that the mesh becomes part of that group.
    for (entityGroup *into : {static_cast<entityGroup *>(nullptr), static_cast<entityGroup *>(target)}) {
        importElementList list;
        ASSERT_EQ(readAs(IMPORT_FORMAT_STL, "a.stl", "solid\nfacet\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n",
                         list, into, &engine),
                  RUVO_OK);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.first()->type, ENTITY_TYPE_GROUND_SHAPE);
    }
    // The group was passed as the target and must still be empty: the ground shape was listed on
    // its own and not added to it.
    EXPECT_FALSE(target->hasMeshes());
    // Through the dispatcher the ground shape goes under the root.
    int code = 0;
    entityBase *placed = importText("b.stl", "solid\nfacet\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n", &code,
                                    target, true, &engine);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->type, ENTITY_TYPE_GROUND_SHAPE);
    EXPECT_EQ(placed->parent, root());
    // The new shape comes last among the root's children, behind the group that was passed as the
    // target.
    EXPECT_EQ(root()->children.back(), placed);
}

TEST_F(MeshImportTest, TargetGroupReceivesMeshesAndKeepsItsParameters) {
    auto *target = new entitySliceGroup(nullptr, project, root());
    root()->addChild(target, nullptr, false, false);
    target->ensureSubElements();
    // Chosen to differ from the 100000 set up in the shared parameters, so that an import which
    // wrote those into an existing group would be noticed at the end.
    target->params.sliceDistance = 50000;
    const uint32_t flags = target->params.sliceFlags;
    static bool withSlices;
    meshImportDialog() = [](wxWindow *, projectData *, const wxString &, bool with, entitySliceGroup *,
                            engineInitData *, meshImportAnswers *a) {
        withSlices = with;
        a->scaleFactor = 1;
        a->importTarget = MESH_TARGET_SLICES;
    };
    const std::string tri = "solid\nfacet\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n";
    {
        importElementList list;
        ASSERT_EQ(readAs(IMPORT_FORMAT_STL, "a.stl", tri, list, target), RUVO_OK);
        EXPECT_FALSE(withSlices) << "scale only";
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.first(), target);
        // The group belongs to the root. It is taken out of the list before the list goes out of
        // scope, so that the list does not dispose of an element that still stands in the project.
        list.release(target);
    }
    // Through the dispatcher the group stays where it stands.
    int code = 0;
    entityBase *placed = importText("b.stl", tri, &code, target);
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_EQ(placed, target);
    EXPECT_EQ(target->parent, root());
    // One mesh from the direct reader run and one from the dispatcher: a second import adds to the
    // group and does not replace what it holds.
    EXPECT_EQ(target->meshList()->children.size(), 2u);
    EXPECT_EQ(target->params.sliceDistance, 50000u);
    EXPECT_EQ(target->params.sliceFlags, flags);

    // A hostile file leaves the target as it was.
    importElementList bad;
    // The face names vertex 7 of a file with three. The error appears only after the vertices have
    // been read, so this also covers an import that fails part of the way through.
    EXPECT_EQ(readAs(IMPORT_FORMAT_OFF, "c.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", bad, target),
              RUVO_ERROR_OUT_OF_RANGE);
    // After a failure the list must not hand back the target as if it were the result, since a
    // caller clearing the list would then touch a group of the project.
    EXPECT_NE(bad.first(), target);
    EXPECT_EQ(target->meshList()->children.size(), 2u);
    // Nor does the dispatcher keep anything of a file no reader takes.
    placed = importText("d.qqq", std::string(84, '\0') + "\xff\xff\xff\xff", &code, target);
    EXPECT_NE(code, RUVO_OK);
    EXPECT_EQ(placed, nullptr);
    EXPECT_EQ(target->meshList()->children.size(), 2u);
    // The group is still the root's last child, so the refused file left no new element behind it.
    EXPECT_EQ(root()->children.back(), target);
}

// ---- format cases ----

TEST_F(MeshImportTest, AsciiStlFansSolidsCommasAndNormals) {
    importElementList list;
    startList(list);
    // One text covers several cases: a facet with four corners, decimals written with a comma
    // ("1,5" is 1.5), a facet without a normal, and a second solid. The commas sit in different
    // coordinates so that a value split in two would shift the ones after it.
    ASSERT_EQ(parseWith(parseSTLText,
                        "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1,5 1 0\n"
                        "vertex 0 1 0\nendloop\nendfacet\nfacet\nouter loop\nvertex 0 0 0\nvertex 1.5 2,5 3\n"
                        "vertex 1 1 1\nendloop\nendfacet\nendsolid a\nsolid b\nfacet normal 0 0 1\nouter loop\n"
                        "vertex 9 9 9\nvertex 8 9 9\nvertex 9 8 9\nendloop\nendfacet\nendsolid b\n",
                        list),
              RUVO_OK);
    entitySliceMesh *m = listedMesh(list);
    ASSERT_NE(m, nullptr);
    // (1, 2, 3) and (1, 3, 4) of the quad facet; the second solid is not read.
    expectPoints(m, {{0, 0, 0, 0},   {1, 0, 0, 0},   {1.5, 1, 0, 0}, {0, 0, 0, DRVX_POINT_LAST},
                     {0, 0, 0, 0},   {1.5, 1, 0, 0}, {0, 1, 0, 0},   {0, 0, 0, DRVX_POINT_LAST},
                     {0, 0, 0, 0},   {1.5, 2.5, 3, 0}, {1, 1, 1, 0}, {0, 0, 0, DRVX_POINT_LAST}});
    // There is one normal per stored triangle and not per facet: the quad yields two triangles,
    // the facet without a normal one more.
    ASSERT_EQ(m->meshCount, 3u);
    // The second triangle of the quad repeats the normal given for the whole facet.
    EXPECT_EQ(m->meshPoints[1].z, 1.0);
    // The normal-less facet has its own, not the next facet's.
    EXPECT_EQ(m->meshPoints[2].x, 1.0);
}

TEST_F(MeshImportTest, BinaryStlCountBeyondTheRecordsFails) {
    // A binary STL starts with 80 header bytes and a four-byte little-endian count, 84 in all,
    // followed by 50 bytes per triangle. Byte 80 is the low byte of the count.
    std::string bin(84, '\0');
    bin[80] = 2;  // two promised
    std::string rec(50, '\0');
    bin += rec;
    int code = 0;
    EXPECT_EQ(importText("cut.stl", bin, &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_READ_FILE);
    // The same bytes with an honest count are accepted, which shows that the refusal came from the
    // count and not from the record. All corners lie at the origin, so a triangle without area is
    // still imported.
    bin[80] = 1;
    EXPECT_NE(importText("one.stl", bin, &code), nullptr);
    EXPECT_EQ(code, RUVO_OK);
}

// Binary readers get the file's own bytes, not the lower-cased text the
// content tests read: a capital letter's byte (0x41-0x5a) in a count or a
// coordinate before the file's first zero byte keeps its value.
TEST_F(MeshImportTest, BinaryFilesKeepBytesThatLookLikeCapitals) {
    // Appends the four bytes of the float as they lie in memory. The formats written here are
    // little-endian, so the test expects to run on a little-endian machine.
    auto putf = [](std::string &s, float f) {
        char b[4];
        memcpy(b, &f, 4);
        s.append(b, 4);
    };
    // 12.34f is a4 70 45 41 ("E", "A"), 3.3f is 33 33 53 40 ("S"): no zero byte.
    const float corners[3][3] = {{12.34f, 3.3f, 12.34f}, {3.3f, 12.34f, 5.3f}, {5.3f, 3.3f, 3.3f}};
    // Nine coordinate values, sorted, are compared with the sorted values read back. That makes
    // the check independent of axis and corner order, while a single changed byte in a number
    // still shows. Widening a float to double is exact, so plain equality is enough.
    std::vector<double> written;
    for (const auto &c : corners) written.insert(written.end(), c, c + 3);
    std::sort(written.begin(), written.end());
    auto firstTriangle = [](const entityBase *m) {
        std::vector<double> got;
        // A missing mesh gives an empty list, so the comparison fails with a message where
        // following the null pointer would have crashed.
        for (uint32_t i = 0; m && i < 3 && i < m->pointCount; ++i)
            got.insert(got.end(), {m->geometry[i].x, m->geometry[i].y, m->geometry[i].z});
        std::sort(got.begin(), got.end());
        return got;
    };

    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto &c : corners)
        for (float v : c) putf(ply, v);
    ply += char(3);
    for (int32_t i = 0; i < 3; ++i) ply.append(reinterpret_cast<const char *>(&i), 4);
    int code = 0;
    entityBase *placed = importText("caps.ply", ply, &code);
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_EQ(firstTriangle(meshOf(placed)), written);

    // 65 triangles: the count's low byte is "A" behind a header of capitals.
    std::string stl(80, 'S');
    // The length is passed because the literal contains zero bytes, at which the string would
    // otherwise end. "A" is 65; lower-cased to "a" it would be 97 and promise more triangles than
    // the file has.
    stl += std::string("A\0\0\0", 4);
    for (int t = 0; t < 65; ++t) {
        // Each record is a normal of three floats, nine corner floats and two attribute bytes: 12
        // + 36 + 2 = 50.
        putf(stl, 0), putf(stl, 0), putf(stl, 1);
        for (const auto &c : corners)
            for (float v : c) putf(stl, v);
        stl += std::string(2, '\0');
    }
    placed = importText("caps.stl", stl, &code);
    ASSERT_EQ(code, RUVO_OK);
    const entitySliceMesh *m = meshOf(placed);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pointCount, 65u * 4);
    EXPECT_EQ(m->meshCount, 65u);
    EXPECT_EQ(firstTriangle(m), written);
}

TEST_F(MeshImportTest, ObjQuadsNegativeIndicesAndNormals) {
    importElementList list;
    startList(list);
    // A quad f 1 2 3 4 becomes the triangles (1, 2, 3) and (3, 4, 1). Negative indices count back
    // from the last vertex read, so with four vertices -4 is vertex 1. The number after the slash
    // refers to a texture entry the file does not have and must not cause an error.
    ASSERT_EQ(parseWith(parseOBJ, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf -4/1 -3/1 -2/1\n", list), RUVO_OK);
    expectPoints(listedMesh(list), {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, DRVX_POINT_LAST},
                                    {1, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {1, 0, 1, DRVX_POINT_LAST},
                                    {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, DRVX_POINT_LAST}});
    importElementList withNormals;
    startList(withNormals);
    ASSERT_EQ(parseWith(parseOBJ, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n", withNormals),
              RUVO_OK);
    entitySliceMesh *m = listedMesh(withNormals);
    EXPECT_EQ(m->pointCount, 8u);
    ASSERT_EQ(m->meshCount, 2u);
    // Again the sum of three corner normals and not of the quad's four, because the normals are
    // added up per stored triangle.
    EXPECT_EQ(m->meshPoints[0].y, 3.0) << "the file's z, in stored axes";

    importElementList bad;
    startList(bad);
    // Vertices 2 and 3 do not exist. The failed import still leaves one element in the list, but
    // an empty one, so no half-read mesh can be placed.
    EXPECT_EQ(parseWith(parseOBJ, "v 0 0 0\nf 1 2 3\n", bad), RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad.first()->pointCount, 0u);
}

TEST_F(MeshImportTest, OffVariantsAndPolygons) {
    importElementList list;
    startList(list);
    // A comment ahead of the header and counts on the header's own line are both accepted.
    ASSERT_EQ(parseWith(parseOFF, "# c\nOFF 4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", list), RUVO_OK);
    // Four corners and the repeated first one. The OBJ reader splits the same quad into two
    // triangles with 8 points.
    EXPECT_EQ(listedMesh(list)->pointCount, 5u) << "a quad is one closed polygon";
    importElementList colour;
    startList(colour);
    // The COFF header announces colours, so the four numbers behind each position have to be
    // skipped and not taken for the next vertex.
    ASSERT_EQ(parseWith(parseOFF, "COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 255 0 0 255\n0 1 0 9 9 9 9\n3 0 1 2\n",
                        colour),
              RUVO_OK);
    EXPECT_EQ(listedMesh(colour)->pointCount, 4u);
    importElementList four;
    startList(four);
    EXPECT_EQ(parseWith(parseOFF, "4OFF\n1 0 0\n0 0 0 0\n", four), RUVO_ERROR_UNSUPPORTED_VARIANT);
    importElementList big;
    startList(big);
    // 4294967296 is 2^32, which becomes 0 if it is cut to 32 bits; the file would then seem to
    // promise no vertices at all.
    EXPECT_EQ(parseWith(parseOFF, "OFF\n4294967296 1 0\n0 0 0\n", big), RUVO_ERROR_READ_FILE);
    importElementList nan;
    startList(nan);
    // A number that is not finite is refused while reading, since it would spoil the box and
    // everything computed from it.
    EXPECT_EQ(parseWith(parseOFF, "OFF\n3 1 0\n0 0 nan\n1 0 0\n0 1 0\n3 0 1 2\n", nan), RUVO_ERROR_INVALID_INPUT);
    // Fewer faces than the header promises is a file cut short, as the STL
    // and PLY readers answer it; faces beyond the count are still read.
    importElementList fewer;
    startList(fewer);
    EXPECT_EQ(parseWith(parseOFF, "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", fewer), RUVO_ERROR_READ_FILE);
    importElementList more;
    startList(more);
    ASSERT_EQ(parseWith(parseOFF, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 2 1\n", more), RUVO_OK);
    // Two triangles of four points, although the header promised one face.
    EXPECT_EQ(listedMesh(more)->pointCount, 8u);
    int code = 0;
    // The child count before and after shows that the refused file left nothing in the project.
    const int before = root()->getChildCount();
    EXPECT_EQ(importPath(wxString::FromUTF8((fixtures + "hostile/off_short.off").c_str()), &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_READ_FILE);
    EXPECT_EQ(root()->getChildCount(), before);
}

TEST_F(MeshImportTest, PlyEncodingsGiveTheSameSolid) {
    // The header carries data that the reader has no use for: a colour on the vertices, a number
    // behind the face's list and a whole edge element. In the binary encodings these have to be
    // skipped by the size of their declared type, or everything behind them is read from the wrong
    // place.
    const std::string header = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                               "property uchar red\nelement face 1\nproperty list uchar int vertex_indices\n"
                               "property int flags\nelement edge 1\nproperty int a\nend_header\n";
    const std::string ascii = "ply\nformat ascii 1.0\n" + header + "0 0 0 1\n1 2 3 1\n1 0 0 1\n0 1 0 1\n4 0 1 2 3 7\n5\n";
    auto binary = [&](bool big) {
        std::string s = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") + " 1.0\n" +
                        header;
        auto put32 = [&](uint32_t v) {
            // The bytes are produced by shifting, so the result does not depend on the machine: 7
            // is written 00 00 00 07 for the big-endian file and 07 00 00 00 for the little-endian
            // one.
            for (int k = 0; k < 4; ++k) s += char(big ? (v >> (24 - 8 * k)) : (v >> (8 * k)));
        };
        auto putf = [&](float f) {
            // The float's bits are copied into an integer so that put32 can order its bytes;
            // memcpy is the way to do this without breaking the aliasing rules.
            uint32_t u;
            memcpy(&u, &f, 4);
            put32(u);
        };
        const float v[4][3] = {{0, 0, 0}, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}};
        for (auto &p : v) {
            for (float c : p) putf(c);
            s += char(1);
        }
        // The list length is a single byte by the header's "list uchar int", while the four
        // indices behind it take four bytes each.
        s += char(4);
        for (uint32_t i = 0; i < 4; ++i) put32(i);
        // The face's extra number and then the single edge, the same 7 and 5 that end the text
        // version.
        put32(7);
        put32(5);
        return s;
    };
    std::vector<std::vector<pt>> got;
    for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>>{
             {"a.ply", ascii}, {"l.ply", binary(false)}, {"b.ply", binary(true)}}) {
        int code = 0;
        entityBase *placed = importText(name, text, &code);
        ASSERT_EQ(code, RUVO_OK) << name;
        got.push_back(points(meshOf(placed)));
    }
    // The text version is checked against fixed numbers first, because the loop below only
    // compares the binary versions with it.
    ASSERT_EQ(got[0].size(), 5u);
    // Vertex (1, 2, 3) arrives unswapped, as PLY keeps the file's axes. Its three different values
    // would reveal a swap.
    EXPECT_EQ(got[0][1].y, 2.0);
    EXPECT_EQ(got[0][1].z, 3.0);
    for (size_t i = 1; i < got.size(); ++i)
        for (size_t k = 0; k < got[0].size(); ++k) EXPECT_EQ(got[i][k].y, got[0][k].y);

    importElementList none;
    startList(none);
    meshBuilder b(ctx, none);
    b.beginWith(meshImportAnswers());
    const std::string cloud = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n0\n";
    // The vertices have no y and z and the file has no faces, so there is no surface to make a
    // mesh from.
    EXPECT_EQ(parsePLY(b, reinterpret_cast<const uint8_t *>(cloud.c_str()), cloud.size()), RUVO_ERROR_READ_FILE);

    // Corner indices no vertex can have are out of range, not converted past their type.
    for (const char *corner : {"-7.7e61", "1e300", "nan"}) {
        // Each corner gets a fresh list and builder, so that the failure kept from one value
        // cannot answer for the next. The indices are declared as double, which is how such values
        // can get into the file.
        importElementList far;
        startList(far);
        meshBuilder m(ctx, far);
        m.beginWith(meshImportAnswers());
        const std::string face = std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                             "property float y\nproperty float z\nelement face 1\n"
                                             "property list uchar double vertex_indices\nend_header\n"
                                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 ") + corner + "\n";
        EXPECT_EQ(parsePLY(m, reinterpret_cast<const uint8_t *>(face.c_str()), face.size()), RUVO_ERROR_OUT_OF_RANGE)
            << corner;
    }
}

TEST_F(MeshImportTest, RwxTransformStackAndQuads) {
    importElementList list;
    startList(list);
    // The first clump also holds two oddities that must not stop the reading: a transformend
    // without a beginning, and a triangle naming vertex 5 of three, which is left out.
    ASSERT_EQ(parseWith(parseRWX,
                        "modelbegin\nclumpbegin\ntransformend\ntranslate 10 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                        "transformbegin\nvertex 0 0 1\ntransformend\ntriangle 1 2 3\ntriangle 1 2 5\nclumpend\n"
                        "clumpbegin\ntransform 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1\nvertex 0 0 0\nvertex 1 0 0\n"
                        "vertex 1 1 0\nvertex 0 1 0\nquad 1 2 3 4\nclumpend\nmodelend\n",
                        list, 2.0),
              RUVO_OK);
    entitySliceMesh *m = listedMesh(list);
    // One triangle with 4 points and the quad as two triangles with 8. The triangle with the
    // absent vertex adds nothing.
    ASSERT_EQ(m->pointCount, 12u);
    // 1 · 2 + 10 = 12. Had the translation been scaled as well, the result would be 22.
    EXPECT_EQ(m->geometry[0].x, 12.0) << "the corner is scaled, the translation is not";
    EXPECT_EQ(m->geometry[2].x, 0.0) << "inside the block the outer translation is gone";
    // The file's z of 1, scaled by 2 and stored in y.
    EXPECT_EQ(m->geometry[2].y, 2.0);
    // The row-vector transform: translation (5, 6, 7), stored as (x, z, y).
    EXPECT_EQ(m->geometry[4].x, 5.0);
    EXPECT_EQ(m->geometry[4].y, 7.0);
    EXPECT_EQ(m->geometry[4].z, 6.0);
}

TEST_F(MeshImportTest, RwxExportNumbersEveryTriangleAndRefusesAnEmptyProject) {
    const wxString out = path("out.rwx");
    // With nothing to write the export answers with a code and must not leave an empty file
    // behind.
    EXPECT_EQ(exportRWX(out, project), RUVO_ERROR_NO_MORE_DATA);
    EXPECT_FALSE(importtest::fs::exists(dir / "out.rwx"));
    int code = 0;
    const std::string tri = "solid\nfacet\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n";
    importText("a.stl", tri, &code);
    importText("b.stl", tri, &code);
    ASSERT_EQ(exportRWX(out, project), RUVO_OK);
    const std::string text = readAll(out);
    // rfind with a start of 0 can match only at the beginning, so this is a test for how the text
    // starts.
    EXPECT_EQ(text.rfind("ClumpBegin\r\n", 0), 0u);
    // Vertices are numbered from 1 and go on across meshes, so the second mesh refers to 4, 5 and
    // 6. Starting again at 1 would draw the first triangle twice.
    EXPECT_NE(text.find("Triangle 1 2 3\r\n"), std::string::npos);
    EXPECT_NE(text.find("Triangle 4 5 6\r\n"), std::string::npos);
    EXPECT_NE(text.find("Vertex 1.000000 0.000000 0.000000\r\n"), std::string::npos);
    // And it reads back (by its suffix) as the same two triangles.
    entityBase *back = importPath(out, &code);
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_EQ(meshOf(back)->pointCount, 8u);
}

TEST_F(MeshImportTest, ThreeDsObjectsAndHostileChunks) {
    // Builds one chunk: a two-byte id, a four-byte length and the body, low bytes first. The
    // length counts its own six header bytes, which is why nested calls add up to correct lengths
    // without further work.
    auto chunk = [](uint16_t id, const std::string &body) {
        std::string s;
        const uint32_t len = uint32_t(body.size() + 6);
        s += char(id & 0xff);
        s += char(id >> 8);
        for (int k = 0; k < 4; ++k) s += char(len >> (8 * k));
        return s + body;
    };
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    auto f32 = [](float f) {
        std::string s(4, '\0');
        memcpy(&s[0], &f, 4);
        return s;
    };
    // One triangle at height z. Two objects at different heights make it visible in the result
    // which object each group of points came from.
    auto object = [&](float z) {
        std::string verts = u16(3);
        for (float v : {0.f, 0.f, z, 1.f, 0.f, z, 0.f, 1.f, z}) verts += f32(v);
        const std::string faces = u16(1) + u16(0) + u16(1) + u16(2) + u16(0);
        // The length 4 takes in the zero byte that ends the name; without it the reader would run
        // on into the chunk that follows.
        return chunk(0x4000, std::string("obj", 4) + chunk(0x4100, chunk(0x4110, verts) + chunk(0x4120, faces)));
    };
    const std::string file = chunk(0x4D4D, chunk(0x3D3D, object(1) + object(2)));
    int code = 0;
    entityBase *placed = importText("a.3ds", file, &code);
    ASSERT_EQ(code, RUVO_OK);
    entitySliceMesh *m = meshOf(placed);
    // Two objects of one triangle each end up in the same mesh, and the second object's indices
    // start again at its own vertex 0.
    ASSERT_EQ(m->pointCount, 8u);
    EXPECT_EQ(m->geometry[0].y, 1.0) << "(x, z, y)";
    EXPECT_EQ(m->geometry[4].y, 2.0);

    std::string zero = file;
    // Bytes 2 to 5 are the length. A reader that moves on by the length given would stay at the
    // same place for ever with 0, so a length smaller than the chunk's own header has to end the
    // reading.
    zero[2] = zero[3] = zero[4] = zero[5] = 0;  // main chunk of length 0
    zero[0] = 'M';
    zero[1] = 'M';
    importElementList list;
    startList(list);
    meshBuilder b(ctx, list);
    b.beginWith(meshImportAnswers());
    EXPECT_EQ(parse3DS(b, reinterpret_cast<const uint8_t *>(zero.data()), zero.size()), RUVO_ERROR_READ_FILE);

    // Four bytes are missing at the end while the enclosing chunks keep their lengths, so these
    // now reach past the end of the data.
    std::string outside = file.substr(0, file.size() - 4);
    EXPECT_EQ(importText("cut.3ds", outside, &code), nullptr);
    EXPECT_NE(code, RUVO_OK);
}

TEST_F(MeshImportTest, ManufacturingModelsPlaceTheirMeshes) {
    const std::string tetra =
        "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
        "<vertex x=\"0\" y=\"1\" z=\"0\"/><vertex x=\"0\" y=\"0\" z=\"1\"/></vertices><triangles>"
        "<triangle v1=\"0\" v2=\"2\" v3=\"1\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"
        "<triangle v1=\"0\" v2=\"3\" v3=\"2\"/><triangle v1=\"1\" v2=\"2\" v3=\"3\"/></triangles></mesh>";
    auto model = [&](const std::string &unit, const std::string &build) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit +
               "\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>"
               "<object id=\"1\" type=\"model\">" + tetra + "</object>"
               "<object id=\"2\" type=\"model\">" + tetra + "</object></resources>" + build + "</model>";
    };
    // One mesh of 16 points; only the last ends the block.
    importElementList one;
    startList(one);
    {
        // The inner block ends the builder's life before the list is examined.
        meshBuilder b(ctx, one);
        b.beginWith(meshImportAnswers());
        const std::string text = model("millimeter", "<build><item objectid=\"1\"/></build>");
        ASSERT_EQ(parse3MF(b, text.c_str(), text.size()), RUVO_OK);
        ASSERT_EQ(b.finish(true), RUVO_OK);
    }
    entitySliceMesh *m = listedMesh(one);
    // Four triangles of four points each.
    ASSERT_EQ(m->pointCount, 16u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(m->geometry[i].flags & DRVX_POINT_LAST, 0u) << i;
    EXPECT_NE(m->geometry[15].flags & DRVX_POINT_LAST, 0u);
    EXPECT_EQ(m->meshCount, 4u);

    // Two build items of one object: two placed meshes; object 2 is not built.
    importElementList two;
    startList(two);
    {
        meshBuilder b(ctx, two);
        b.beginWith(meshImportAnswers());
        // The twelve numbers are three rows of the matrix followed by the translation, here no
        // rotation and a move of 10 along x. The move is given in the model's unit, just as the
        // vertices are.
        const std::string text =
            model("inch", "<build><item objectid=\"1\"/><item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 10 0 0\"/></build>");
        ASSERT_EQ(parse3MF(b, text.c_str(), text.size()), RUVO_OK);
        ASSERT_EQ(b.finish(true), RUVO_OK);
    }
    auto *g = dynamic_cast<entitySliceGroup *>(two.first());
    ASSERT_EQ(g->meshList()->children.size(), 2u);
    // (1, 0, 0) moved by 10 inches: 11 inches, beside the one in place.
    std::vector<double> xs;
    // The first triangle is v1 = 0, v2 = 2, v3 = 1, so its third point is vertex 1 at (1, 0, 0).
    // Sorting afterwards keeps the test independent of the order in which the placed meshes are
    // listed.
    for (const entityBase *e : g->meshList()->children) xs.push_back(e->geometry[2].x);
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 25.4, 1e-9);
    // The translation has to be converted along with the vertices: (1 + 10) · 25.4 = 279.4. If it
    // were added unconverted the result would be 35.4.
    EXPECT_NEAR(xs[1], 11 * 25.4, 1e-9);

    // An AMF in inches, plain text, through its suffix.
    const std::string amf =
        "<?xml version=\"1.0\"?><amf unit=\"inch\"><object id=\"0\"><mesh><vertices>"
        "<vertex><coordinates><x>1</x><y>0</y><z>0</z></coordinates></vertex>"
        "<vertex><coordinates><x>0</x><y>1</y><z>0</z></coordinates></vertex>"
        "<vertex><coordinates><x>0</x><y>0</y><z>1</z></coordinates></vertex></vertices>"
        "<volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle></volume></mesh></object></amf>";
    int code = 0;
    entityBase *placed = importText("a.amf", amf, &code);
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_NEAR(meshOf(placed)->geometry[0].x, 25.4, 1e-9);

    // Hostile models: an index outside the mesh, a missing object, no model.
    for (const std::string &bad :
         {model("millimeter", "<build><item objectid=\"9\"/></build>"),
          std::string("<?xml version=\"1.0\"?><model><resources><object id=\"1\"><mesh><vertices/><triangles>"
                      "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources></model>"),
          std::string("<?xml version=\"1.0\"?><other/>"), std::string("<?xml")}) {
        // Fresh for each text, so that one refusal cannot hide that the next text was accepted.
        importElementList list;
        startList(list);
        meshBuilder b(ctx, list);
        b.beginWith(meshImportAnswers());
        EXPECT_NE(parse3MF(b, bad.c_str(), bad.size()), RUVO_OK) << bad;
    }
}

// Build items place a mesh the file holds once, as often as they like: past
// the points one import may make the import stops with 27 and keeps nothing.
TEST_F(MeshImportTest, PlacedCopiesBeyondTheImportsPointsGive27) {
    const std::string tetra =
        "<?xml version=\"1.0\"?><model unit=\"millimeter\"><resources><object id=\"1\"><mesh><vertices>"
        "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"1\" z=\"0\"/>"
        "<vertex x=\"0\" y=\"0\" z=\"1\"/></vertices><triangles><triangle v1=\"0\" v2=\"2\" v3=\"1\"/>"
        "<triangle v1=\"0\" v2=\"1\" v3=\"3\"/><triangle v1=\"0\" v2=\"3\" v3=\"2\"/>"
        "<triangle v1=\"1\" v2=\"2\" v3=\"3\"/></triangles></mesh></object></resources><build>";
    for (int copies : {2, 3}) {
        std::string text = tetra;
        for (int i = 0; i < copies; ++i) text += "<item objectid=\"1\"/>";
        text += "</build></model>";
        importElementList list;
        startList(list);
        // Each copy costs 16 points although the file holds the mesh once: two copies need 32 and
        // fit, three need 48 and do not. A limit on the file's size would not catch this, as an
        // item is only a few bytes long.
        list.budget = importPointBudget(40);  // two copies of 16 points
        meshBuilder b(ctx, list);
        b.beginWith(meshImportAnswers());
        parse3MF(b, text.c_str(), text.size());
        EXPECT_EQ(b.finish(true), copies == 2 ? RUVO_OK : RUVO_ERROR_OUT_OF_RANGE) << copies;
        if (copies == 3) {
            EXPECT_EQ(listedMesh(list), nullptr);
        }
    }
}

// A package's model part is unpacked only when the size it declares could
// come out of the bytes it takes up, and must come out exactly that size:
// a part that claims gigabytes, more than deflate makes of its bytes, more
// or fewer bytes than it holds, or a package cut short, is refused with a
// code before anything is laid down.
TEST_F(MeshImportTest, PackagesWhoseSizesLieAreRefused) {
    std::string model =
        "<?xml version=\"1.0\"?><model unit=\"millimeter\"><resources><object id=\"1\"><mesh><vertices>";
    // The vertices zigzag along a strip: 0 is (0, 0), 1 is (0, 1), 2 is (1, 0), 3 is (1, 1). Any
    // three in a row then form a triangle, so 200 vertices give 198.
    for (int i = 0; i < 200; ++i)
        model += "<vertex x=\"" + std::to_string(i / 2) + "\" y=\"" + std::to_string(i % 2) + "\" z=\"0\"/>";
    model += "</vertices><triangles>";
    for (int i = 0; i < 198; ++i)
        model += "<triangle v1=\"" + std::to_string(i) + "\" v2=\"" + std::to_string(i + 1) + "\" v3=\"" +
                 std::to_string(i + 2) + "\"/>";
    model += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>";
    // Written by the toolkit's zip stream to a file, so that the local
    // header holds the sizes as the central directory does.
    auto package = [&](bool stored) {
        const wxString p = path("written.3mf");
        {
            // The streams live in a block of their own so that the file is closed and complete
            // before it is read back.
            wxFFileOutputStream out(p);
            wxZipOutputStream zip(out);
            // PutNextEntry takes over the entry, so it is not deleted here, and the method has to
            // be set before that call.
            auto *entry = new wxZipEntry("3D/3dmodel.model");
            if (stored) entry->SetMethod(wxZIP_METHOD_STORE);
            zip.PutNextEntry(entry);
            zip.Write(model.data(), model.size());
            // Writes the central directory; without it the file would be no complete archive.
            zip.Close();
        }
        return readAll(p);
    };
    // Sets a 32-bit field of the model's local header (offset local) and of
    // its central directory record (offset central).
    auto patched = [](std::string bytes, size_t local, size_t central, uint32_t value) {
        const char v[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                           char(value >> 24)};
        // Both headers are found by their four-byte signatures. They have to be changed together,
        // because otherwise a disagreement between the two could cause the refusal in place of the
        // size under test.
        for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
            const bool isLocal = bytes.compare(i, 4, "PK\x03\x04") == 0;
            const bool isCentral = bytes.compare(i, 4, "PK\x01\x02") == 0;
            const size_t at = i + (isLocal ? local : central);
            if ((isLocal || isCentral) && at + 4 <= bytes.size()) bytes.replace(at, 4, v, 4);
        }
        return bytes;
    };
    const std::string deflated = package(false), stored = package(true);
    // The cases below need a part that packs well. The model has roughly 14 KB, so the package
    // stays under 4 KB; as deflate yields at most about 1032 bytes per packed byte, that could
    // give about 4 MB, far less than the 64 MB claimed in one case.
    ASSERT_LT(deflated.size(), model.size() / 4);
    const uint32_t size = uint32_t(model.size());
    enum { SIZE_LOCAL = 22, SIZE_CENTRAL = 24, PACKED_LOCAL = 18, PACKED_CENTRAL = 20 };
    const struct {
        const char *what;
        std::string bytes;
        int code;
    } cases[] = {
        {"deflated", deflated, RUVO_OK},
        {"stored", stored, RUVO_OK},
        {"claims 4 GB", patched(deflated, SIZE_LOCAL, SIZE_CENTRAL, 0xFFFFFFF0u), RUVO_ERROR_OUT_OF_RANGE},
        {"claims more than deflate makes of its bytes", patched(deflated, SIZE_LOCAL, SIZE_CENTRAL, 64u << 20),
         RUVO_ERROR_OUT_OF_RANGE},
        {"holds more than it claims", patched(deflated, SIZE_LOCAL, SIZE_CENTRAL, size / 2), RUVO_ERROR_READ_FILE},
        {"holds fewer bytes than it claims", patched(deflated, SIZE_LOCAL, SIZE_CENTRAL, size + 1000),
         RUVO_ERROR_READ_FILE},
        {"packed beyond the archive", patched(deflated, PACKED_LOCAL, PACKED_CENTRAL, 0x7FFFFFFFu),
         RUVO_ERROR_READ_FILE},
        {"cut short", deflated.substr(0, deflated.size() / 2), RUVO_ERROR_READ_FILE},
        {"stored, cut short", stored.substr(0, stored.size() / 2), RUVO_ERROR_READ_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        importElementList list;
        EXPECT_EQ(readAs(IMPORT_FORMAT_3MF, "part.3mf", c.bytes, list), c.code);
        if (c.code == RUVO_OK) {
            ASSERT_NE(listedMesh(list), nullptr);
            // 198 triangles of four points. The complete count shows that the part was unpacked to
            // its end.
            EXPECT_EQ(listedMesh(list)->pointCount, 198u * 4);
        } else {
            EXPECT_EQ(list.size(), 1u);
            EXPECT_EQ(list.first()->pointCount, 0u);
        }
    }
}

// The mesh library sizes its arrays by a header's counts at once: a file
// goes to it only when the records it declares fit the file (and 2 GB).
TEST_F(MeshImportTest, TheMeshLibraryGetsOnlyCountsThatFitTheFile) {
    // Two vertices of three floats need 2 · 3 · 4 = 24 bytes behind the header. The rows below
    // give it exactly 24 and then 23, one on either side of the limit.
    const std::string plyHead = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                                "property float y\nproperty float z\nend_header\n";
    struct row {
        std::string text;
        uint64_t fileSize;  // 0: the text's own
        int code;
    } rows[] = {
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 0, RUVO_OK},
        {"# by hand\n\nCOFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2", 0, RUVO_OK},
        {"OFF\n400000000 1 0\n0 0 0\n", 0, RUVO_ERROR_READ_FILE},
        {"noff\n3 2000000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 0, RUVO_ERROR_READ_FILE},
        {"OFF\n100000000 0 0\n", 700000000, RUVO_ERROR_OUT_OF_RANGE},  // fits the file, not the memory
        {plyHead + std::string(24, '\0'), 0, RUVO_OK},
        {plyHead + std::string(23, '\0'), 0, RUVO_ERROR_READ_FILE},
        {"ply\nformat ascii 1.0\nelement vertex 1000000\nproperty float x\nend_header\n1\n", 0,
         RUVO_ERROR_READ_FILE},
        {"solid cube\nfacet normal 0 0 1\n", 0, RUVO_OK},  // no counts to check
        {"OFF", 0, RUVO_OK},
    };
    for (const row &r : rows) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(r.text.data());
        // The size can be given apart from the text, so a file of 700 MB can be judged from its
        // first bytes without creating it.
        EXPECT_EQ(checkMeshLibraryCounts(bytes, r.text.size(), r.fileSize ? r.fileSize : r.text.size()), r.code)
            << r.text.substr(0, 30);
    }

    // The library (in its helper) reads what passes, and is never handed what does not.
    const std::string box = readAll(wxString::FromUTF8((fixtures + "box.off").c_str()));
    // Ten million vertices are promised in a text of about thirty bytes.
    const std::string damaged = "OFF\n10000000 1 0\n0 0 0\n";
    for (const std::string *text : {&box, &damaged}) {
        importElementList list;
        startList(list);
        meshBuilder b(ctx, list);
        const meshImportAnswers answers;
        const int code = readMeshLibraryFile(b, ctx, file("library.off", *text), &answers, wxString());
        EXPECT_EQ(code, text == &box ? RUVO_OK : RUVO_ERROR_READ_FILE);
        // The builder has not seen a refusal that came before any point was laid down. Telling it
        // keeps finish from reporting success for an empty mesh.
        if (code != RUVO_OK) b.fail(code);
        EXPECT_EQ(b.finish(), code);
    }
    // Through the dispatcher: the file its own reader refused stays refused
    // (the library used to take it next, and import what it made of it).
    int code = 0;
    const int before = root()->getChildCount();
    EXPECT_EQ(importText("damaged.off", damaged, &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_READ_FILE);
    EXPECT_EQ(root()->getChildCount(), before);
}

// Texts whose counts may stand anywhere in the file: the library read as
// many records as a count said, past the end of the data (a 200-byte X,
// ASE, MD5 or COB file kept it busy for minutes and took gigabytes).
TEST_F(MeshImportTest, TextCountsAnywhereMustFitTheRestOfTheFile) {
    const std::string xMesh = "xof 0303txt 0032\nMesh m {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n"
                              " 1;\n 3;0,1,2;;\n";
    const std::string x = xMesh + "}\n";
    const std::string ase = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n *MESH {\n  *MESH_NUMVERTEX 3\n"
                            "  *MESH_NUMFACES 1\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 0 0 0\n"
                            "   *MESH_VERTEX 1 1 0 0\n   *MESH_VERTEX 2 0 1 0\n  }\n  *MESH_FACE_LIST {\n"
                            "   *MESH_FACE 0: A: 0 B: 1 C: 2\n  }\n }\n}\n";
    const std::string md5 = "MD5Version 10\ncommandline \"\"\nnumJoints 1\nnumMeshes 1\nmesh {\n numverts 3\n"
                            " vert 0 ( 0 0 ) 0 1\n vert 1 ( 0 0 ) 1 1\n vert 2 ( 0 0 ) 2 1\n}\n";
    const std::string cob = "Caligari V00.01ALH             \nPolH V0.08 Id 1 Parent 0 Size 00000000\n"
                            "World Vertices 3\n0 0 0\n1 0 0\n0 1 0\nFaces 1\n";
    // Replaces the first match and nothing else, so the wanted count has to be the first place
    // where the pattern occurs: " 3;" hits the vertex count and not the face line " 3;0,1,2"
    // further down. The pattern must occur, as replace throws for a position that was not found.
    auto with = [](std::string text, const std::string &from, const std::string &to) {
        return text.replace(text.find(from), from.size(), to);
    };
    struct row {
        const char *what;
        std::string text;
        int code;
    } rows[] = {
        {"x", x, RUVO_OK},
        {"x vertices", with(x, " 3;", " 150000000;"), RUVO_ERROR_READ_FILE},
        {"x faces after the vertices", with(x, " 1;", " 150000000;"), RUVO_ERROR_READ_FILE},
        {"x normals", with(x, "}\n", "MeshNormals { 99999; 0;0;1;; 1; 3;0,0,0;; }\n}\n"), RUVO_ERROR_READ_FILE},
        {"x template declaration", "xof 0303txt 0032\ntemplate Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n"
                                   " DWORD nVertices;\n array Vector vertices[nVertices];\n [...]\n}\n" + x,
         RUVO_OK},
        {"ase", ase, RUVO_OK},
        {"ase vertices", with(ase, "NUMVERTEX 3", "NUMVERTEX 150000000"), RUVO_ERROR_READ_FILE},
        {"ase in other case", with(with(ase, "*3DSMAX", "\n*3dsmax"), "NUMFACES 1", "NUMFACES 150000000"),
         RUVO_ERROR_READ_FILE},
        {"md5", md5, RUVO_OK},
        {"md5 vertices", with(md5, "numverts 3", "numverts 150000000"), RUVO_ERROR_READ_FILE},
        {"cob", cob, RUVO_OK},
        {"cob vertices", with(cob, "Vertices 3", "Vertices 150000000"), RUVO_ERROR_READ_FILE},
        {"another text", "# numverts 150000000\n", RUVO_OK},
    };
    // These rows test the count check by itself. The library is not called, so good texts may be
    // incomplete as models.
    for (const row &r : rows) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(r.text.data());
        EXPECT_EQ(checkMeshLibraryCounts(bytes, r.text.size(), r.text.size()), r.code) << r.what;
    }

    // Through the dispatcher, with the count far past the first bytes looked
    // at for a header; the good file still reaches the library and imports.
    int code = 0;
    EXPECT_NE(importText("good.x", x, &code), nullptr);
    EXPECT_EQ(code, RUVO_OK);
    // The first mesh is good and 100000 filler characters separate it from the second, whose count
    // is false. A check that looked at the start of the file or stopped at the first count would
    // let this through.
    const std::string late = xMesh + "// " + std::string(100000, '-') + "\n}\nMesh n {\n 150000000;\n 0.0;0.0;0.0;;\n}\n";
    const int before = root()->getChildCount();
    EXPECT_EQ(importText("late.x", late, &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_READ_FILE);
    EXPECT_EQ(root()->getChildCount(), before);
}

// The mesh library's OpenGEX reader ends the process on an object
// reference: such files never reach it, by content or by name.
TEST_F(MeshImportTest, FilesForTheLibrarysOpenGexReaderAreRefused) {
    const std::string ogex =
        "GeometryNode{ObjectRef{ref{$m}}}\n"
        "GeometryObject $m {Mesh{VertexArray(attrib=\"position\"){float[3]{{0,0,0}}}"
        "IndexArray{unsigned_int32[3]{{0,0,0}}}}}\n";
    const int before = root()->getChildCount();
    // The first name has the format's own suffix, the second a different one so that the content
    // must give it away, and the third has capitals, so that the comparison of suffixes must
    // ignore case.
    for (const char *name : {"scene.ogex", "scene.mesh", "SCENE.OGEX"}) {
        int code = 0;
        EXPECT_EQ(importText(name, ogex, &code), nullptr) << name;
        EXPECT_EQ(code, RUVO_ERROR_UNKNOWN_FORMAT) << name;
    }
    EXPECT_EQ(root()->getChildCount(), before);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by this macro and Clang through __has_feature. The second
// test is nested because a compiler without __has_feature could not parse its call in the same
// condition.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Files that crashed any process importing them inside the mesh library, or
// made it grow past gigabytes with no end: the library reads them in its
// helper, so the import answers with a code and the engine (this test)
// goes on, its memory untouched. Under the address sanitizer the helper's
// memory cap is the sanitizer's own, which ends it with a report (25).
TEST_F(MeshImportTest, FilesThatEndTheMeshLibraryEndOnlyItsHelper) {
    // The expected code tells how the helper ended: unknown format after a crash, out of range
    // when it ran into its memory cap.
    const struct {
        const char *name;
        int code;
    } rows[] = {
        {"segv_1.mdl", RUVO_ERROR_UNKNOWN_FORMAT},  // crashes
        {"segv_2.mdl", RUVO_ERROR_UNKNOWN_FORMAT},
        {"segv_3.ase", RUVO_ERROR_UNKNOWN_FORMAT},
        {"segv_4.ase", RUVO_ERROR_UNKNOWN_FORMAT},
        {"segv_5.mdl", RUVO_ERROR_OUT_OF_RANGE},  // asks for more than the memory cap before it would crash
        {"grows.dae", RUVO_ERROR_OUT_OF_RANGE},   // grows until the memory cap stops it
    };
    const int before = root()->getChildCount();
    for (const auto &r : rows) {
        int code = 0;
        const std::string path = fixtures + "hostile/" + r.name;
        EXPECT_EQ(importPath(wxString::FromUTF8(path.c_str()), &code), nullptr) << r.name;
        // The sanitizer brings its own handling of memory, so it may turn one kind of ending into
        // the other; either code is then accepted.
        if (sanitized) {
            EXPECT_TRUE(code == RUVO_ERROR_UNKNOWN_FORMAT || code == RUVO_ERROR_OUT_OF_RANGE) << r.name << ": " << code;
        } else {
            EXPECT_EQ(code, r.code) << r.name;
        }
    }
    EXPECT_EQ(root()->getChildCount(), before);
    // ru_maxrss is the highest use so far, in KB on Linux. For the process itself 1 << 20 KB is 1
    // GB. For children it is the largest one already waited for, which makes it a measure of the
    // hungriest helper. Both figures cover the whole process's life, so earlier tests count too.
    rusage self{}, helpers{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &helpers);
    EXPECT_LT(self.ru_maxrss, 1L << 20) << "KB: the engine's process grew with the library's reading";
    if (!sanitized) {
        EXPECT_LE(uint64_t(helpers.ru_maxrss) * 1024, MESH_HELPER_MEMORY_BYTES) << "the helper's cap held";
    }

    // A good file through the helper: the library's scene, placed by its nodes.
    int code = 0;
    entitySliceMesh *mesh = meshOf(importPath(wxString::FromUTF8((fixtures + "box.dae").c_str()), &code));
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(mesh, nullptr);
    // A box has six sides of two triangles each, and each triangle has four points.
    EXPECT_EQ(mesh->pointCount, 12u * 4);
}

// A helper's frames as the tests write them, right or wrong.
struct frames {
    std::string bytes;
    // Writes one frame: the kind, three zero bytes, the length and the payload. The length is
    // passed separately so that a test can announce gigabytes and send nothing. The bytes after
    // the kind must be zero; one of the rows below sets one of them and expects a refusal.
    frames &raw(uint8_t kind, const std::string &payload, uint32_t length) {
        const uint8_t head[4] = {kind, 0, 0, 0};
        bytes.append(reinterpret_cast<const char *>(head), 4);
        bytes.append(reinterpret_cast<const char *>(&length), 4);
        bytes += payload;
        return *this;
    }
    frames &frame(uint8_t kind, const std::string &payload) { return raw(kind, payload, uint32_t(payload.size())); }
    template <class T>
    static std::string of(T v) {
        return std::string(reinterpret_cast<const char *>(&v), sizeof v);
    }
    frames &hello(uint32_t version = MESH_HELPER_VERSION) { return frame(MESH_FRAME_HELLO, of(version)); }
    frames &scene(uint64_t faces = 1) { return frame(MESH_FRAME_SCENE, of(faces)); }
    // Each triangle is nine floats, 36 bytes. Its first number is value, the rest follow i % 3, so
    // with the default it is (1, 1, 2), (0, 1, 2), (0, 1, 2). Passing NAN therefore spoils exactly
    // one coordinate per triangle.
    frames &triangles(int n, float value = 1) {
        std::string p;
        for (int i = 0; i < n * 9; ++i) p += of(float(i % 9 == 0 ? value : float(i % 3)));
        return frame(MESH_FRAME_TRIANGLES, p);
    }
    // A four-byte code and an eight-byte count of the triangles sent, which the engine compares
    // with what it received.
    frames &end(uint32_t code, uint64_t count) { return frame(MESH_FRAME_END, of(code) + of(count)); }
};

// The engine's side of the hand-back believes nothing: frames out of order,
// of the wrong length or version, counts that do not add up and anything
// behind the last frame are refused (15), frames that break off answer 13,
// before a byte more than one frame is set aside or a triangle laid down
// that was not counted.
TEST_F(MeshImportTest, TheHelpersFramesAreCheckedBeforeTheyAreBelieved) {
    // A correct beginning of 40 bytes: eight bytes of head per frame plus payloads of 4, 4 and 8.
    // The row that cuts at 60 bytes therefore stops 12 bytes into the 72-byte payload of its two
    // triangles.
    const auto good = [] { return frames().hello().frame(MESH_FRAME_PROGRESS, frames::of(uint32_t(500))).scene(); };
    struct row {
        const char *what;
        std::string bytes;
        int code;
        uint32_t points;
        // The points the import may make. In the last row 9 would be enough for two triangles with
        // 8 points but not for three with 12, and the mesh must then be dropped as a whole.
        uint64_t budget;
    } rows[] = {
        {"two triangles", good().triangles(2).end(1, 2).bytes, RUVO_OK, 8, IMPORT_MAX_POINTS},
        {"the library could not read it", frames().hello().end(25, 0).bytes, RUVO_ERROR_UNKNOWN_FORMAT, 0,
         IMPORT_MAX_POINTS},
        {"a limit reached while laying down", good().triangles(1).end(27, 1).bytes, RUVO_ERROR_OUT_OF_RANGE, 0,
         IMPORT_MAX_POINTS},
        {"no greeting", frames().scene().triangles(1).end(1, 1).bytes, RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"another version", frames().hello(MESH_HELPER_VERSION + 1).scene().end(1, 0).bytes, RUVO_ERROR_PROTOCOL, 0,
         IMPORT_MAX_POINTS},
        {"a length of gigabytes", good().raw(MESH_FRAME_TRIANGLES, "", 0xfffffff0u).bytes, RUVO_ERROR_PROTOCOL, 0,
         IMPORT_MAX_POINTS},
        {"a part of a triangle", good().frame(MESH_FRAME_TRIANGLES, std::string(35, '\0')).end(1, 0).bytes,
         RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"more triangles than a frame holds",
         good().frame(MESH_FRAME_TRIANGLES, std::string((MESH_FRAME_MAX_TRIANGLES + 1) * 36, '\0')).bytes,
         RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"triangles before the scene", frames().hello().triangles(1).scene().end(1, 1).bytes, RUVO_ERROR_PROTOCOL, 0,
         IMPORT_MAX_POINTS},
        {"a success without a scene", frames().hello().end(1, 0).bytes, RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"a count that does not add up", good().triangles(1).end(1, 2).bytes, RUVO_ERROR_PROTOCOL, 0,
         IMPORT_MAX_POINTS},
        {"bytes behind the end", good().triangles(1).end(1, 1).bytes + "x", RUVO_ERROR_PROTOCOL, 0,
         IMPORT_MAX_POINTS},
        {"progress backwards",
         frames()
             .hello()
             .frame(MESH_FRAME_PROGRESS, frames::of(uint32_t(500)))
             .frame(MESH_FRAME_PROGRESS, frames::of(uint32_t(100)))
             .scene()
             .end(1, 0)
             .bytes,
         RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"progress after the scene", good().frame(MESH_FRAME_PROGRESS, frames::of(uint32_t(600))).end(1, 0).bytes,
         RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"an unknown kind", good().frame('Z', "").bytes, RUVO_ERROR_PROTOCOL, 0, IMPORT_MAX_POINTS},
        {"a head with stray bytes", good().bytes + std::string("T\1\0\0\0\0\0\0", 8), RUVO_ERROR_PROTOCOL, 0,
         IMPORT_MAX_POINTS},
        {"cut inside a frame", good().triangles(2).bytes.substr(0, 60), RUVO_ERROR_RECEIVE, 0, IMPORT_MAX_POINTS},
        {"no last frame", good().triangles(1).bytes, RUVO_ERROR_RECEIVE, 0, IMPORT_MAX_POINTS},
        {"nothing at all", "", RUVO_ERROR_RECEIVE, 0, IMPORT_MAX_POINTS},
        {"a corner not finite", good().triangles(1, NAN).end(1, 1).bytes, RUVO_ERROR_INVALID_INPUT, 0,
         IMPORT_MAX_POINTS},
        {"more points than the import may make", good().triangles(3).end(1, 3).bytes, RUVO_ERROR_OUT_OF_RANGE, 0, 9},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A plain file stands in for the helper's pipe: the reading side sees the same bytes and
        // an end of data behind the last one, without a second process.
        const int fd = open(file("frames.bin", r.bytes).utf8_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        importElementList list;
        startList(list);
        list.budget = importPointBudget(r.budget);
        meshBuilder b(ctx, list);
        b.beginWith(meshImportAnswers());
        b.newElement();
        meshHandBack handBack(fd, ctx);
        // The beginning has to be read up to the scene before triangles can follow. If that fails,
        // the second step is skipped and its code is the one that counts.
        int code = handBack.scene();
        if (code == RUVO_OK) code = handBack.triangles(b);
        // The descriptor is opened and closed by the test; the hand-back object only reads from
        // it.
        close(fd);
        EXPECT_EQ(code, r.code);
        // The hand-back reports its error to the caller and not to the builder, so it is passed on
        // here. finish then drops triangles already laid down and returns the same code.
        if (code != RUVO_OK) b.fail(code);
        EXPECT_EQ(b.finish(), r.code);
        if (r.code == RUVO_OK) {
            ASSERT_NE(listedMesh(list), nullptr);
            EXPECT_EQ(listedMesh(list)->pointCount, r.points);
        }
    }
}

// Neither the suffix nor the content fits a reader, so the dispatcher has to go through its
// choices and end with a code of its own.
TEST_F(MeshImportTest, UnknownFileIsRefused) {
    int code = 0;
    EXPECT_EQ(importText("x.qqq", "nothing a reader knows\n", &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_UNKNOWN_FORMAT);
}

}  // namespace
