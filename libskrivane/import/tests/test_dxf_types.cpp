// The questions every object of the drawing-exchange reader answers, though
// entities are stored as plain structs: type ids and kinds, names, group
// values through members and kept records, and how many groups each object
// occupies when written (which the writer's output must agree with).
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dxfWriter.h"
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfGeometry.h"
#include "import/dxf/dxfOutput.h"
#include "import/dxf/dxfRecords.h"
#include "import/dxf/dxfStream.h"

using namespace dxftest;

namespace {

std::unique_ptr<dxfDocument> readDocument(const std::string &bytes) {
    dxfInputStream stream(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    auto doc = std::make_unique<dxfDocument>();
    int code = 0;
    return doc->read(stream, &code) ? std::move(doc) : nullptr;
}

const groups HEADER{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},
                    {9, "$HANDSEED"}, {5, "FF"}, {0, "ENDSEC"}};
// Kept whole: four records and its ENDSEC.
const groups TABLES{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"},
                    {70, "1"}, {0, "ENDTAB"}, {0, "ENDSEC"}};

// Entities whose every group the writer writes as the counts say, each
// with the count it must have.
struct counted {
    groups g;
    size_t count;
};
const std::vector<counted> WRITTEN_AS_COUNTED = {
    // Handle and two subclass markers kept; layer; name and two points.
    {{{0, "LINE"}, {5, "1A"}, {100, "AcDbEntity"}, {8, "L1"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"},
      {11, "5"}, {21, "5"}, {31, "0"}},
     11},
    // A colour kept; thickness and a turned extrusion direction.
    {{{0, "CIRCLE"}, {8, "L2"}, {62, "1"}, {39, "2"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "3"}, {210, "0"},
      {220, "0"}, {230, "-1"}},
     11},
    {{{0, "ARC"}, {8, "L1"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}, 8},
    {{{0, "ELLIPSE"}, {8, "L1"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "4"}, {21, "0"}, {31, "0"}, {40, "0.5"},
      {41, "0"}, {42, "6.283185307179586"}},
     11},
    // An angle, and one in paper space.
    {{{0, "POINT"}, {8, "L1"}, {10, "1"}, {20, "2"}, {30, "0"}, {50, "30"}}, 6},
    {{{0, "POINT"}, {8, "L1"}, {67, "1"}, {10, "1"}, {20, "2"}, {30, "0"}}, 6},
    // A constant width kept as its record; flags; three vertices, one bulge.
    {{{0, "LWPOLYLINE"}, {8, "L1"}, {90, "3"}, {70, "1"}, {43, "0.5"}, {10, "0"}, {20, "0"}, {10, "2"}, {20, "0"},
      {42, "0.5"}, {10, "2"}, {20, "2"}},
     12},
    // Polyline 7; vertices with their layer and a bulge (7), without a
    // layer (6, the polyline's written for it), with one (6); SEQEND 2.
    {{{0, "POLYLINE"}, {8, "L1"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "1"},
      {0, "VERTEX"}, {8, "L1"}, {10, "0"}, {20, "0"}, {30, "0"}, {42, "1"},
      {0, "VERTEX"}, {10, "2"}, {20, "0"}, {30, "0"},
      {0, "VERTEX"}, {8, "L1"}, {10, "2"}, {20, "2"}, {30, "0"}, {70, "0"},
      {0, "SEQEND"}, {8, "L1"}},
     28},
    // Polyface: 7 + 2 counts; three positions (6 each) and a face of three
    // vertices (6 + 3); SEQEND 2.
    {{{0, "POLYLINE"}, {8, "L1"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "64"}, {71, "3"}, {72, "1"},
      {0, "VERTEX"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "192"},
      {0, "VERTEX"}, {10, "1"}, {20, "0"}, {30, "0"}, {70, "192"},
      {0, "VERTEX"}, {10, "0"}, {20, "1"}, {30, "0"}, {70, "192"},
      {0, "VERTEX"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}, {71, "1"}, {72, "2"}, {73, "-3"},
      {0, "SEQEND"}},
     9 + 18 + 9 + 2},
    // An insert of a block the file lacks: name, point, an even scale and a rotation.
    {{{0, "INSERT"}, {8, "L1"}, {2, "NOPE"}, {10, "1"}, {20, "1"}, {30, "0"}, {41, "2"}, {42, "2"}, {43, "2"},
      {50, "30"}},
     10},
    // A kind the reader does not take apart: every group but the layer kept.
    {{{0, "SOLID"}, {8, "L1"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}}, 8},
};

groups section(const char *name, const groups &body) {
    return groups{{0, "SECTION"}, {2, name}} + body + groups{{0, "ENDSEC"}};
}

groups entitiesOf(const std::vector<counted> &list) {
    groups g;
    for (const counted &c : list) g = g + c.g;
    return g;
}

// Model space holding one entity of every kind, a block and the sections.
const groups BLOCK_B1{{0, "BLOCK"}, {8, "0"}, {2, "B1"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                      {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"},
                      {0, "ENDBLK"}, {8, "0"}};
const groups TEXT{{0, "TEXT"}, {8, "L1"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2"}, {1, "abc"}};
const groups SPLINE{{0, "SPLINE"}, {8, "L1"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}, {42, "1e-10"},
                    {43, "1e-10"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                    {40, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {10, "3"},
                    {20, "2"}, {30, "0"}, {10, "4"}, {20, "0"}, {30, "0"}};
const groups FIT_SPLINE{{0, "SPLINE"}, {8, "L1"}, {70, "8"}, {71, "3"}, {74, "3"}, {44, "1e-10"},
                        {11, "0"}, {21, "0"}, {31, "0"}, {11, "10"}, {21, "0"}, {31, "0"},
                        {11, "20"}, {21, "0"}, {31, "0"}};
const groups WEIGHTED_SPLINE{{0, "SPLINE"}, {8, "L1"}, {71, "2"}, {72, "6"}, {73, "3"}, {40, "0"}, {40, "0"},
                             {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {41, "1"}, {41, "0.5"}, {41, "1"},
                             {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {10, "2"},
                             {20, "0"}, {30, "0"}};

std::unique_ptr<dxfDocument> everyKind() {
    const groups entities = entitiesOf(WRITTEN_AS_COUNTED) + TEXT + SPLINE + FIT_SPLINE + WEIGHTED_SPLINE;
    auto doc = readDocument(ascii(HEADER + TABLES + section("BLOCKS", BLOCK_B1) + section("ENTITIES", entities) +
                                  groups{{0, "EOF"}}));
    return doc;
}

const dxfEntity *findKind(const dxfDocument &doc, int type, size_t nth = 0) {
    for (size_t i = 0; i < doc.entityCount(); ++i)
        if (doc.entity(i).type == type && nth-- == 0) return &doc.entity(i);
    return nullptr;
}

}  // namespace

TEST(DxfTypes, EveryObjectAnswersItsTypeIdKindsAndName) {
    auto doc = everyKind();
    ASSERT_TRUE(doc);
    struct row {
        int type;
        const char *name;
        bool extrusion;
    };
    const row rows[] = {
        {24, "LINE", true},        {30, "CIRCLE", true},     {31, "ARC", true},     {33, "ELLIPSE", true},
        {26, "POINT", true},       {32, "LWPOLYLINE", true}, {17, "POLYLINE", true}, {29, "INSERT", false},
        {16, "SOLID", false},      {25, "TEXT", true},       {34, "SPLINE", false},
    };
    for (const row &r : rows) {
        const dxfEntity *e = findKind(*doc, r.type);
        ASSERT_TRUE(e) << r.name;
        EXPECT_EQ(getTypeId(*e), r.type) << r.name;
        EXPECT_STREQ(getEntityName(*e), r.name);
        for (int kind : {r.type, 1, 10, 15}) EXPECT_TRUE(isOfType(*e, kind)) << r.name << " " << kind;
        EXPECT_EQ(isOfType(*e, 20), r.extrusion) << r.name;
        for (int other : {35, 18, 27, 3, r.type == 24 ? 25 : 24}) EXPECT_FALSE(isOfType(*e, other)) << r.name << " " << other;
    }
    // A blank entity of no kind is still an entity.
    dxfEntity blank;
    blank.type = -1;
    EXPECT_STREQ(getEntityName(blank), "XOXOX");
    EXPECT_TRUE(isOfType(blank, -1) && isOfType(blank, 15) && isOfType(blank, 1));
    EXPECT_FALSE(isOfType(blank, 20));

    const dxfVertex &v = findKind(*doc, 17)->vertices[0];
    EXPECT_EQ(getTypeId(v), 18);
    EXPECT_STREQ(getEntityName(v), "VERTEX");
    for (int kind : {18, 1, 10, 15}) EXPECT_TRUE(isOfType(v, kind)) << kind;
    for (int other : {20, 35, 17}) EXPECT_FALSE(isOfType(v, other)) << other;

    ASSERT_EQ(doc->blockCount(), 1u);
    const dxfBlock &b = doc->block(0);
    EXPECT_EQ(getTypeId(b), 27);
    EXPECT_STREQ(getEntityName(b), "BLOCK");
    for (int kind : {27, 1, 10, 15}) EXPECT_TRUE(isOfType(b, kind)) << kind;
    for (int other : {20, 35}) EXPECT_FALSE(isOfType(b, other)) << other;

    struct sectionRow {
        const char *name;
        int type;
    };
    const sectionRow sections[] = {{"HEADER", 40}, {"TABLES", 36}, {"BLOCKS", 38}, {"ENTITIES", 37}};
    ASSERT_EQ(doc->sectionCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const dxfSection &s = doc->section(i);
        EXPECT_EQ(getName(s), sections[i].name);
        EXPECT_EQ(getTypeId(s), sections[i].type) << sections[i].name;
        for (int kind : {sections[i].type, 35, 1}) EXPECT_TRUE(isOfType(s, kind)) << sections[i].name << " " << kind;
        for (int other : {10, 15, 20}) EXPECT_FALSE(isOfType(s, other)) << sections[i].name << " " << other;
    }
}

TEST(DxfTypes, RecordsAnswerTheTypeOfTheirValue) {
    const groups unknown{{0, "SOLID"},    {1, "text"},   {5, "2B"},       {10, "1.5"}, {70, "3"},   {90, "7"},
                         {160, "9"},      {290, "1"},    {310, "0A0B"},   {330, "1F"}, {1010, "2"}, {1071, "4"}};
    auto doc = readDocument(ascii(drawing(unknown)));
    ASSERT_TRUE(doc);
    const dxfEntity &e = doc->entity(0);
    const dxfRecordStore &store = doc->recordStore();
    struct row {
        int code, type;
    };
    const row rows[] = {{1, 3},   {5, 3},   {10, 5},  {70, 7},  {90, 8},   {160, 8},
                        {290, 6}, {310, 9}, {330, 9}, {1010, 5}, {1071, 8}};
    ASSERT_EQ(e.records.count, uint32_t(std::size(rows)));
    for (uint32_t k = 0; k < e.records.count; ++k) {
        const size_t i = e.records.first + k;
        ASSERT_EQ(store.code(i), rows[k].code);
        EXPECT_EQ(getTypeId(store, i), rows[k].type) << rows[k].code;
        EXPECT_TRUE(isOfType(store, i, 1)) << rows[k].code;
        EXPECT_TRUE(isOfType(store, i, rows[k].type)) << rows[k].code;
        // A handle is no string record, and no record holds records.
        if (rows[k].type != 3) {
            EXPECT_FALSE(isOfType(store, i, 3)) << rows[k].code;
        }
        EXPECT_FALSE(isOfType(store, i, 10)) << rows[k].code;
    }
}

TEST(DxfTypes, GroupValuesComeFromMembersThenKeptRecords) {
    auto doc = everyKind();
    ASSERT_TRUE(doc);
    dxfValue v;
    const dxfEntity &line = *findKind(*doc, 24);
    ASSERT_TRUE(getGroupValue(*doc, line, 8, &v));
    EXPECT_STREQ(v.text, "L1");
    ASSERT_TRUE(getGroupValue(*doc, line, 11, &v));
    EXPECT_EQ(v.d, 5);
    // Kept records by their index among those of the same code.
    ASSERT_TRUE(getGroupValue(*doc, line, 100, &v, 1));
    EXPECT_STREQ(v.text, "AcDbLine");
    EXPECT_FALSE(getGroupValue(*doc, line, 100, &v, 2));
    ASSERT_TRUE(getGroupValue(*doc, line, 62, &v));
    EXPECT_EQ(v.i, 256);  // BYLAYER without a colour
    ASSERT_TRUE(getGroupValue(*doc, *findKind(*doc, 30), 62, &v));
    EXPECT_EQ(v.i, 1);
    ASSERT_TRUE(getGroupValue(*doc, *findKind(*doc, 30), 230, &v));
    EXPECT_EQ(v.d, -1);

    const dxfEntity &lw = *findKind(*doc, 32);
    ASSERT_TRUE(getGroupValue(*doc, lw, 10, &v, 1));
    EXPECT_EQ(v.d, 2);
    ASSERT_TRUE(getGroupValue(*doc, lw, 42, &v, 1));
    EXPECT_EQ(v.d, 0.5);
    EXPECT_FALSE(getGroupValue(*doc, lw, 20, &v, 3));
    EXPECT_FALSE(getGroupValue(*doc, lw, 20, &v, -1));
    ASSERT_TRUE(getGroupValue(*doc, lw, 90, &v));
    EXPECT_EQ(v.i, 3);

    const dxfEntity &spline = *findKind(*doc, 34);
    ASSERT_TRUE(getGroupValue(*doc, spline, 40, &v, 7));
    EXPECT_EQ(v.d, 1);
    EXPECT_FALSE(getGroupValue(*doc, spline, 40, &v, 8));
    ASSERT_TRUE(getGroupValue(*doc, spline, 20, &v, 2));
    EXPECT_EQ(v.d, 2);
    ASSERT_TRUE(getGroupValue(*doc, spline, 41, &v, 3));
    EXPECT_EQ(v.d, 1.0);  // no weights: every one is 1
    ASSERT_TRUE(getGroupValue(*doc, *findKind(*doc, 34, 2), 41, &v, 1));
    EXPECT_EQ(v.d, 0.5);
    ASSERT_TRUE(getGroupValue(*doc, spline, 42, &v));
    EXPECT_EQ(v.d, 1e-10);

    const dxfEntity &text = *findKind(*doc, 25);
    EXPECT_FALSE(getGroupValue(*doc, text, 41, &v));  // no width factor given
    ASSERT_TRUE(getGroupValue(*doc, text, 1, &v));
    EXPECT_STREQ(v.text, "abc");

    const dxfEntity &polyline = *findKind(*doc, 17);
    ASSERT_TRUE(getGroupValue(*doc, polyline, 66, &v));
    EXPECT_EQ(v.i, 1);
    ASSERT_TRUE(getGroupValue(*doc, polyline.vertices[0], 42, &v));
    EXPECT_EQ(v.d, 1);
    ASSERT_TRUE(getGroupValue(*doc, polyline.vertices[0], 8, &v));
    EXPECT_STREQ(v.text, "L1");
    ASSERT_TRUE(getGroupValue(*doc, findKind(*doc, 17, 1)->vertices[3], 73, &v));
    EXPECT_EQ(v.i, -3);

    const dxfEntity &insert = *findKind(*doc, 29);
    ASSERT_TRUE(getGroupValue(*doc, insert, 2, &v));
    EXPECT_STREQ(v.text, "NOPE");
    ASSERT_TRUE(getGroupValue(*doc, insert, 71, &v));
    EXPECT_EQ(v.i, 1);

    ASSERT_TRUE(getGroupValue(*doc, doc->block(0), 2, &v));
    EXPECT_STREQ(v.text, "B1");
    ASSERT_TRUE(getGroupValue(*doc, doc->block(0), 70, &v));
    EXPECT_EQ(v.i, 0);

    // Paper space is a member only when set.
    ASSERT_TRUE(getGroupValue(*doc, *findKind(*doc, 26, 1), 67, &v));
    EXPECT_EQ(v.i, 1);
    EXPECT_FALSE(getGroupValue(*doc, *findKind(*doc, 26, 0), 67, &v));
}

TEST(DxfTypes, CountRecordsFollowsEachKind) {
    auto doc = everyKind();
    ASSERT_TRUE(doc);
    // The entities written as counted come first, in their order.
    ASSERT_EQ(doc->entityCount(), WRITTEN_AS_COUNTED.size() + 4);
    for (size_t i = 0; i < WRITTEN_AS_COUNTED.size(); ++i)
        EXPECT_EQ(countRecords(*doc, doc->entity(i)), WRITTEN_AS_COUNTED[i].count) << getEntityName(doc->entity(i));
    const size_t n = WRITTEN_AS_COUNTED.size();
    // TEXT: layer and its fourteen groups, given or not.
    EXPECT_EQ(countRecords(*doc, doc->entity(n)), 1u + 14);
    // SPLINE: two tolerances kept, layer, 7, four control points, eight knots.
    EXPECT_EQ(countRecords(*doc, doc->entity(n + 1)), 2u + 1 + 7 + 3 * 4 + 8);
    // Fit points: a tolerance kept, layer, 7, 1 for having fit points, three of them.
    EXPECT_EQ(countRecords(*doc, doc->entity(n + 2)), 1u + 1 + 7 + 1 + 3 * 3);
    // Weights other than 1 make four groups of each control point.
    EXPECT_EQ(countRecords(*doc, doc->entity(n + 3)), 1u + 7 + 4 * 3 + 6);

    // BLOCK: its flags kept as a record, layer, 6, and its line (1 + 7).
    EXPECT_EQ(countRecords(*doc, doc->block(0)), 1u + 1 + 6 + 8);

    // Sections: the name and ENDSEC besides what they hold.
    EXPECT_EQ(countRecords(*doc, doc->section(0)), 4u + 2);
    EXPECT_EQ(countRecords(*doc, doc->section(1)), 4u + 2);
    EXPECT_EQ(countRecords(*doc, doc->section(2)), countRecords(*doc, doc->block(0)) + 2);
    size_t entities = 2;
    for (size_t i = 0; i < doc->entityCount(); ++i) entities += countRecords(*doc, doc->entity(i));
    EXPECT_EQ(countRecords(*doc, doc->section(3)), entities);
    // The document: each section with its SECTION group, and EOF.
    size_t all = 1;
    for (size_t i = 0; i < doc->sectionCount(); ++i) all += 1 + countRecords(*doc, doc->section(i));
    EXPECT_EQ(countRecords(*doc), all);
}

TEST(DxfTypes, WrittenDocumentHasAsManyGroupsAsCounted) {
    const groups file = HEADER + TABLES + section("BLOCKS", {}) + section("ENTITIES", entitiesOf(WRITTEN_AS_COUNTED)) +
                        groups{{0, "EOF"}};
    auto doc = readDocument(ascii(file));
    ASSERT_TRUE(doc);
    std::string out;
    size_t pairs = 0;
    ASSERT_EQ(writeDXF(*doc, &out, &pairs), 1);
    EXPECT_EQ(pairs, countRecords(*doc));
    // Read back, the document counts the same.
    auto again = readDocument(out);
    ASSERT_TRUE(again);
    EXPECT_EQ(countRecords(*again), pairs);
    for (size_t i = 0; i < again->entityCount(); ++i)
        EXPECT_EQ(countRecords(*again, again->entity(i)), WRITTEN_AS_COUNTED[i].count) << i;
}

TEST(DxfTypes, PointsCarryTheExtrusionOfTheKindsThatHaveOne) {
    auto doc = everyKind();
    ASSERT_TRUE(doc);
    std::vector<dxfVec3> points, expected;
    std::vector<int> faces, expectedFaces;
    dxfVec3 extrusion;
    double thickness = -1;
    const dxfEntity &circle = *findKind(*doc, 30);
    const int kind = getPoints(circle, 24, points, faces, &extrusion, &thickness);
    EXPECT_EQ(kind, dxfGetPoints(circle, 24, expected, expectedFaces));
    EXPECT_EQ(points.size(), expected.size());
    EXPECT_EQ(extrusion.z, -1);
    EXPECT_EQ(thickness, 2);
    // A spline has no extrusion of its own.
    getPoints(*findKind(*doc, 34), 24, points, faces, &extrusion, &thickness);
    EXPECT_TRUE(extrusion.x == 0 && extrusion.y == 0 && extrusion.z == 1);
    EXPECT_EQ(thickness, 0);
}
