// CLI: text and binary layers as a slice group, and the group written back.
#include "cliWriter.h"
#include "elements/entitySliceGroup.h"
#include "import/text/cli.h"
#include "importTestEnv.h"
#include "model/elements/entityAttached.h"

using namespace importtest;
using clitest::binaryWriter;

// Checks CLI reading and writing through real files: layers must arrive as a single slice group
// whose children alternate between a slice and its process step. import() starts the list, writes
// the bytes and calls the reader; groupOf() unwraps the result, and layout() turns the children
// into a short string. The tests compare that string first, since slice() finds its slice by
// position alone. Damaged input must leave the list as it was started.
class CliTest : public ImportTest {
  protected:
    int import(const std::string &bytes, importElementList &list) {
        // Adds the first element itself, so callers hand in a fresh, empty list.
        startList(list);
        return importCLI(ctx, file("layers.cli", bytes), list);
    }
    static entitySliceGroup *groupOf(importElementList &list) {
        // Null covers both a wrong element count and an element of another type, so callers assert
        // on it before using the group.
        return list.size() == 1 ? dynamic_cast<entitySliceGroup *>(list.first()) : nullptr;
    }
    // The group's children as "S<index>" for a slice and "P" for a process step.
    static std::string layout(entitySliceGroup *g) {
        std::string s;
        for (entityBase *c : g->children) {
            if (c->type == ENTITY_TYPE_SLICE)
                s += "S" + std::to_string(static_cast<entitySlice *>(c)->sliceIndex());
            else if (c->type == ENTITY_TYPE_SLICE_PROCESS)
                s += c->record.flags == ENTITY_FLAG_INVISIBLE ? "P" : "p?";
            else
                s += "?";
        }
        return s;
    }
    // Slice i sits at child 2 * i because a process step follows each slice: slice 2 of
    // "S2PS3PS4P" is child 4. The cast is unchecked, so it relies on that layout.
    static entitySlice *slice(entitySliceGroup *g, size_t i) { return static_cast<entitySlice *>(g->children[2 * i]); }
};

TEST_F(CliTest, ABinaryLayerRangeGivesOneSliceAndOneProcessStepPerLayer) {
    binaryWriter w;
    for (int layer = 1; layer <= 10; ++layer) {
        // Height and x extent both equal the layer number, so each slice found later tells which
        // layer it came from.
        w.layer(float(layer));
        w.polyline({{0, 0}, {float(layer), 0}, {float(layer), 1}});
    }
    w.u16(0);
    // The dialog's range, as it hands it back.
    importDialogs().cliImport = [](wxWindow *, engineInitData *, double unit, int layers, cliDialogResult *r) {
        EXPECT_EQ(layers, 10);
        // The unit is handed back unchanged, which leaves the coordinates unscaled in the checks
        // below.
        r->unit = unit;
        // The range counts from 1 and includes both ends: layers 3 to 5 become the slice indices
        // 2, 3 and 4 in the layout.
        r->startLayer = 3;
        r->endLayer = 5;
    };
    // The fixture makes imports silent; this one has to ask the dialog hook for its range.
    ctx.silent = false;
    importElementList list;
    const int code = import(clitest::binaryHeader("1.0", 10) + w.bytes, list);
    // The hook is shared by the whole program, so it is cleared before the first assertion that
    // could leave the test early.
    importDialogs().cliImport = nullptr;
    ASSERT_EQ(code, RUVO_OK);
    entitySliceGroup *g = groupOf(list);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(layout(g), "S2PS3PS4P");
    EXPECT_EQ(g->sliceCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        entitySlice *s = slice(g, i);
        EXPECT_NE(s->uid, g->uid);
        EXPECT_NEAR(s->geometry[0].z, double(i + 3), 1e-6);
        EXPECT_NEAR(s->geometry[1].x, double(i + 3), 1e-6);
        // Only the first slice of the group starts out visible.
        EXPECT_EQ(bool(s->record.flags & ENTITY_FLAG_INVISIBLE), i > 0);
    }
    EXPECT_NE(slice(g, 0)->uid, slice(g, 1)->uid);
}

TEST_F(CliTest, TextLayersCarryUnitsHeightsPolylinesAndHatches) {
    const std::string text =
        "$$HEADERSTART\n// made by hand //\n$$ASCII\n$$UNITS/0.001\n$$LAYERS/3\n$$HEADEREND\n$$GEOMETRYSTART\n"
        "$$LAYER/500\n$$POLYLINE/1,0,3,1000,2000,3000,2000,1000,2000\n$$POLYLINE/2,0,2,0,0,500,0\n"
        "$$LAYER/1000\n"
        "$$LAYER/1500\n$$HATCHES/1,2,0,0,1000,0,0,1000,1000,1000\n$$HATCHES/2,1,5,5,6,6\n"
        "$$GEOMETRYEND\n";
    importElementList list;
    ASSERT_EQ(import(text, list), RUVO_OK);
    entitySliceGroup *g = groupOf(list);
    ASSERT_NE(g, nullptr);
    // The empty second layer leaves no slice; layer numbers stay as in the file.
    EXPECT_EQ(layout(g), "S0PS2P");
    EXPECT_EQ(g->sliceCount(), 2u);
    // Units of 0.001 turn 1000,2000 into 1,2 and the layer height 500 into z 0.5. Both polylines
    // of the layer share one slice, each closed by its own last-point flag.
    expectPoints(
        slice(g, 0),
        {{1, 2, 0.5, 0}, {3, 2, 0.5, 0}, {1, 2, 0.5, DRVX_POINT_LAST}, {0, 0, 0.5, 0}, {0.5, 0, 0.5, DRVX_POINT_LAST}},
        1e-9);
    // A layer of hatches alone: one unmarked point, both hatch blocks attached.
    entitySlice *hatched = slice(g, 1);
    expectPoints(hatched, {{0, 0, 0, DRVX_POINT_LAST}});
    EXPECT_EQ(hatched->record.flags, ENTITY_FLAG_NOT_MARKED | ENTITY_FLAG_INVISIBLE);
    ASSERT_NE(hatched->getSubElements(), nullptr);
    ASSERT_EQ(hatched->getSubElements()->getChildCount(), 2);
    entityBase *first = hatched->getSubElements()->children[0];
    EXPECT_EQ(first->type, ENTITY_TYPE_ADDITIONAL);
    // The block announces two lines of four numbers each. Every line becomes a pair of points
    // ending in the last-point flag, at the layer's height of 1500 * 0.001 = 1.5.
    expectPoints(first, {{0, 0, 1.5, 0}, {1, 0, 1.5, DRVX_POINT_LAST}, {0, 1, 1.5, 0}, {1, 1, 1.5, DRVX_POINT_LAST}});
    EXPECT_EQ(g->viewFlags() & VIEW_FLAG_HIDE_HATCH, 0u);
}

TEST_F(CliTest, ExportThenImportKeepsLayersPolylinesAndHatches) {
    auto *g = new entitySliceGroup(nullptr, project, root());
    root()->addChild(g, nullptr, false, false);
    for (int i = 0; i < 2; ++i) {
        auto *s = new entitySlice(nullptr, project, g);
        const double z = 0.1 * (i + 1);
        // One slice holds two separate polylines, of three points and two; the last-point flag is
        // all that divides them.
        setGeometry(
            s, {{0, 0, z, 0}, {4, 0, z, 0}, {4, 4, z, DRVX_POINT_LAST}, {10, 10, z, 0}, {12, 10, z, DRVX_POINT_LAST}});
        g->addChild(s, nullptr, false, false);
        entityGroup *attached = s->ensureSubElements();
        auto *hatch = new entityAdditional(nullptr, project, s);
        // Hatch lines carry start and end flags here, while the check after the import looks for
        // the last-point flag on the second point of each pair.
        setGeometry(hatch, {{1, 1, z, DRVX_POINT_LINE_START},
                            {3, 1, z, DRVX_POINT_LINE_END},
                            {1, 2, z, DRVX_POINT_LINE_START},
                            {3, 2, z, DRVX_POINT_LINE_END}});
        attached->addChild(hatch, nullptr, false, false);
    }
    project->settings.fieldSizeX[0] = 100000;
    project->settings.fieldSizeY[0] = 80000;
    ASSERT_EQ(exportCLI(path("out.cli"), g, project), RUVO_OK);
    const std::string bytes = readAll(path("out.cli"));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the file begins with this header.
    EXPECT_EQ(bytes.rfind(
                  "// Skrivane //\r\n$$HEADERSTART\r\n$$BINARY\r\n$$UNITS/0.220000,\r\n$$LAYERS/2,\r\n$$HEADEREND", 0),
              0u);

    importElementList list;
    startList(list);
    ASSERT_EQ(importCLI(ctx, path("out.cli"), list), RUVO_OK);
    entitySliceGroup *back = groupOf(list);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(layout(back), "S0PS1P");
    for (size_t i = 0; i < 2; ++i) {
        const double z = 0.1 * double(i + 1);
        // The coordinates pass through the file's units of 0.22, so the tolerance is wider than
        // the default 1e-9.
        expectPoints(
            slice(back, i),
            {{0, 0, z, 0}, {4, 0, z, 0}, {4, 4, z, DRVX_POINT_LAST}, {10, 10, z, 0}, {12, 10, z, DRVX_POINT_LAST}},
            1e-5);
        ASSERT_EQ(slice(back, i)->getSubElements()->getChildCount(), 1);
        expectPoints(slice(back, i)->getSubElements()->children[0],
                     {{1, 1, z, 0}, {3, 1, z, DRVX_POINT_LAST}, {1, 2, z, 0}, {3, 2, z, DRVX_POINT_LAST}}, 1e-5);
    }
    EXPECT_EQ(exportCLI(path("x.cli"), nullptr, project), RUVO_ERROR_UNDEFINED);
    wxString units;
    // The second call appends to the same string, and the comma appears only between values, not
    // before the first.
    ASSERT_TRUE(formatCLIUnits(units, 0.22));
    ASSERT_TRUE(formatCLIUnits(units, 1.5));
    EXPECT_EQ(units, "0.220000,1.500000");
}

TEST_F(CliTest, DamagedFilesLoadNothingAndGiveTheirCode) {
    const std::string head = clitest::binaryHeader("1", 2);
    struct row {
        std::string bytes;
        int code;
    } rows[] = {
        {head + std::string("\x7f\x00", 2) + "\x00\x00", RUVO_ERROR_READ_FILE},  // layer record cut short
        {[&] {
             binaryWriter w;
             w.layer(1);
             w.u16(130);
             w.i32(0);
             w.i32(0);
             // The third integer of the record is its point count, after two others that are zero
             // here.
             w.i32(-5);
             return head + w.bytes;
         }(),
         RUVO_ERROR_READ_FILE},  // negative count
        {[&] {
             binaryWriter w;
             w.layer(1);
             w.u16(130);
             w.i32(0);
             w.i32(0);
             // Claims 2147483647 points with a single float behind it; twice that number, for x
             // and y, no longer fits an int.
             w.i32(0x7fffffff);
             w.f32(1);
             return head + w.bytes;
         }(),
         RUVO_ERROR_READ_FILE},  // a count beyond the data
        {[&] {
             binaryWriter w;
             w.layer(1);
             // A complete polyline comes before the unknown command, so the failure strikes after
             // geometry was read, and the list must still come back untouched.
             w.polyline({{0, 0}, {1, 1}});
             w.u16(0x99);
             return head + w.bytes;
         }(),
         RUVO_ERROR_UNKNOWN_FORMAT},  // unknown command
        {[&] {
             binaryWriter w;
             w.layer(1);
             // A NaN has the full size of a float, so the record is complete and the value itself
             // is refused. The text row with "$$LAYER/nan" ends with the read error instead.
             w.polyline({{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}});
             return head + w.bytes;
         }(),
         RUVO_ERROR_INVALID_INPUT},
        {"$$HEADERSTART\n$$ASCII\n$$HEADEREND\n$$LAYER/1\n$$POLYLINE/1,0,3,0,0,1,1\n", RUVO_ERROR_READ_FILE},
        {"$$HEADERSTART\n$$ASCII\n$$HEADEREND\n$$LAYER/1\n$$POLYLINE/1,0,99999999,0,0\n", RUVO_ERROR_READ_FILE},
        {"$$HEADERSTART\n$$ASCII\n$$HEADEREND\n$$LAYER/nan\n", RUVO_ERROR_READ_FILE},
        {"$$HEADERSTART\n$$ASCII\n$$BINARY\n$$HEADEREND\n", RUVO_ERROR_UNSUPPORTED_VARIANT},
        {"$$HEADERSTART\n$$ASCII\n// open comment\n", RUVO_ERROR_UNKNOWN_FORMAT},
    };
    for (const row &r : rows) {
        importElementList list;
        EXPECT_EQ(import(r.bytes, list), r.code) << r.bytes;
        // The list still holds only the untouched first element.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.first()->type, ENTITY_TYPE_PRIMARY);
    }
    importElementList missing;
    // The list is started by hand because import() would create the file.
    startList(missing);
    EXPECT_EQ(importCLI(ctx, path("missing.cli"), missing), RUVO_ERROR_OPEN_FILE);
    // A leading blank, a sign, an exponent and a trailing comma are all accepted: -1.5 * 10^2 =
    // -150.
    EXPECT_NEAR(parseCLINumber(" -1.5e2,", nullptr), -150, 1e-12);
    EXPECT_NEAR(parseCLINumber("2e-3", nullptr), 0.002, 1e-15);
}
