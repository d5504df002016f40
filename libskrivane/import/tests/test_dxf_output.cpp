// Drawing-exchange documents kept whole and written out again: the records
// no member takes, sections the import does not read, the name dictionary,
// and the round trip write, read back, compare.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "dxfWriter.h"
#include "import/dxf/dxf.h"
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfOutput.h"
#include "import/dxf/dxfRecords.h"
#include "import/dxf/dxfStream.h"
#include "importTestEnv.h"
#include "ruvo_error.h"
#include "skrvtest/msgbox.h"

using namespace importtest;
using namespace dxftest;

namespace {

// Gives back null when the read fails, so callers assert on the pointer before using it. The
// stream is destroyed on return, and some callers pass a temporary string, so the document must
// hold its own texts and not point into either.
std::unique_ptr<dxfDocument> readDocument(const std::string &bytes, int *code = nullptr) {
    dxfInputStream stream(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    auto doc = std::make_unique<dxfDocument>();
    int c = 0;
    const bool ok = doc->read(stream, &c);
    if (code) *code = c;
    // The move is needed: with nullptr as the other branch, a plain doc would have to be copied,
    // which a unique_ptr does not allow.
    return ok ? std::move(doc) : nullptr;
}

// The records of a range as "code=value" texts.
std::vector<std::string> recordTexts(const dxfDocument &doc, const dxfRecordRange &r) {
    // A range is only a first index and a count into the document's one record store. The same
    // group may stand at another index in another document, so records are compared by these texts
    // and not by their ranges. A range of count 0 gives an empty list.
    std::vector<std::string> out;
    const dxfRecordStore &store = doc.recordStore();
    for (uint32_t k = 0; k < r.count; ++k) {
        const int c = store.code(r.first + k);
        const dxfValue v = store.value(r.first + k);
        std::ostringstream s;
        // 17 digits tell any two doubles apart, so equal texts mean equal values. The expected
        // texts in the tests must be values that print short this way: 2.5 gives "2.5", but 0.1
        // would give "0.10000000000000001".
        s.precision(17);
        s << c << '=';
        // The group code alone decides which member of the value is read: 1040 takes the double,
        // 1071 the integer, and 1004, a binary chunk, its text. Reading another member would
        // compare something the record does not hold.
        switch (dxfGroupValueType(c)) {
            case DXF_VALUE_DOUBLE: s << v.d; break;
            case DXF_VALUE_STRING:
            case DXF_VALUE_BINARY: s << v.text; break;
            default: s << v.i;
        }
        out.push_back(s.str());
    }
    return out;
}

// Compares exactly, without a tolerance: the writer has to put out enough digits for each
// coordinate to read back as the same double, 12345.678901234 as well as 1e-7.
void expectSameVec(const dxfVec3 &a, const dxfVec3 &b, const std::string &what) {
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
}

// Each entity comes with its own document, since its layer number and record ranges mean something
// only there. A failed ASSERT leaves just this function; the caller's loop goes on to the next
// entity, which is why each message carries where.
void expectSameEntity(const dxfDocument &da, const dxfEntity &a, const dxfDocument &db, const dxfEntity &b,
                      const std::string &where) {
    ASSERT_EQ(a.type, b.type) << where;
    // What only some kinds have; defaults for the others.
    const dxfEntityDetail &x = a.more(), &y = b.more();
    // Layer numbers may differ between two documents that hold the same drawing, so the names are
    // compared.
    EXPECT_EQ(da.layerName(a.layer), db.layerName(b.layer)) << where;
    EXPECT_EQ(a.paperSpace, b.paperSpace) << where;
    expectSameVec(a.more().extrusion, b.more().extrusion, where + " extrusion");
    EXPECT_EQ(a.more().thickness, b.more().thickness) << where;
    expectSameVec(a.p0, b.p0, where + " p0");
    expectSameVec(a.p1, b.p1, where + " p1");
    EXPECT_EQ(a.hasP1, b.hasP1) << where;
    EXPECT_EQ(a.radius, b.radius) << where;
    EXPECT_EQ(a.a0, b.a0) << where;
    EXPECT_EQ(a.a1, b.a1) << where;
    EXPECT_EQ(a.more().ratio, b.more().ratio) << where;
    EXPECT_EQ(x.widthFactor, y.widthFactor) << where;
    EXPECT_EQ(x.hJustify, y.hJustify) << where;
    EXPECT_EQ(x.vJustify, y.vJustify) << where;
    EXPECT_EQ(a.flags, b.flags) << where;
    // The five mesh numbers go into one vector so that a mismatch prints them all together.
    EXPECT_EQ(std::vector<int>({a.more().m, a.more().n, a.more().md, a.more().nd, a.more().smooth}),
              std::vector<int>({b.more().m, b.more().n, b.more().md, b.more().nd, b.more().smooth}))
        << where;
    EXPECT_EQ(a.more().elevation, b.more().elevation) << where;
    EXPECT_EQ(x.text, y.text) << where;
    // Must stop here on a mismatch: the loop below runs to the length of a's list and would read
    // past the end of a shorter b. The control and fit points are guarded in the same way.
    ASSERT_EQ(a.vertices.size(), b.vertices.size()) << where;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        const dxfVertex &va = a.vertices[i], &vb = b.vertices[i];
        expectSameVec(va.position, vb.position, where + " vertex");
        EXPECT_EQ(va.bulge, vb.bulge) << where;
        EXPECT_EQ(va.flags, vb.flags) << where;
        // Copied into vectors because comparing the arrays themselves would compare their
        // addresses. The signs count too: the drawing's face has corners 1, 2 and -3.
        EXPECT_EQ(std::vector<int>(va.face, va.face + 4), std::vector<int>(vb.face, vb.face + 4)) << where;
        EXPECT_EQ(recordTexts(da, va.records), recordTexts(db, vb.records)) << where << " vertex " << i;
    }
    EXPECT_EQ(x.degree, y.degree) << where;
    EXPECT_EQ(x.knots, y.knots) << where;
    EXPECT_EQ(x.weights, y.weights) << where;
    ASSERT_EQ(x.control.size(), y.control.size()) << where;
    for (size_t i = 0; i < x.control.size(); ++i) expectSameVec(x.control[i], y.control[i], where + " control");
    ASSERT_EQ(x.fit.size(), y.fit.size()) << where;
    for (size_t i = 0; i < x.fit.size(); ++i) expectSameVec(x.fit[i], y.fit[i], where + " fit");
    expectSameVec(x.scale, y.scale, where + " scale");
    EXPECT_EQ(x.rows, y.rows) << where;
    EXPECT_EQ(x.columns, y.columns) << where;
    EXPECT_EQ(x.rowSpacing, y.rowSpacing) << where;
    EXPECT_EQ(x.columnSpacing, y.columnSpacing) << where;
    // The pointers lead to blocks of two different documents and can never be equal; what can be
    // compared is whether each insert has found a block.
    EXPECT_EQ(x.block != nullptr, y.block != nullptr) << where;
    EXPECT_EQ(recordTexts(da, a.records), recordTexts(db, b.records)) << where;
    // The groups of the closing SEQEND, kept apart from the entity's own: for the mesh in
    // fullDrawing they are "5=37" and "8=0".
    EXPECT_EQ(recordTexts(da, a.more().endRecords), recordTexts(db, b.more().endRecords)) << where;
}

// Sections, blocks and entities are compared by position, so their order has to survive writing as
// well. Each count is asserted before its loop because the index is used on both documents.
void expectSameDocument(const dxfDocument &a, const dxfDocument &b) {
    ASSERT_EQ(a.sectionCount(), b.sectionCount());
    for (size_t i = 0; i < a.sectionCount(); ++i) {
        EXPECT_EQ(a.section(i).name, b.section(i).name);
        // For the sections whose contents become blocks or entities this compares little or
        // nothing; their contents are compared by the loops further down.
        EXPECT_EQ(recordTexts(a, a.section(i).records), recordTexts(b, b.section(i).records)) << a.section(i).name;
    }
    ASSERT_EQ(a.blockCount(), b.blockCount());
    for (size_t i = 0; i < a.blockCount(); ++i) {
        const dxfBlock &x = a.block(i), &y = b.block(i);
        EXPECT_EQ(x.name, y.name);
        expectSameVec(x.base, y.base, "block base");
        EXPECT_EQ(a.layerName(x.layer), b.layerName(y.layer));
        EXPECT_EQ(recordTexts(a, x.records), recordTexts(b, y.records));
        EXPECT_EQ(recordTexts(a, x.endRecords), recordTexts(b, y.endRecords));
        ASSERT_EQ(x.entities.size(), y.entities.size());
        for (size_t k = 0; k < x.entities.size(); ++k)
            expectSameEntity(a, x.entities[k], b, y.entities[k], "block " + x.name + " entity " + std::to_string(k));
    }
    ASSERT_EQ(a.entityCount(), b.entityCount());
    for (size_t i = 0; i < a.entityCount(); ++i)
        expectSameEntity(a, a.entity(i), b, b.entity(i), "entity " + std::to_string(i));
}

// A drawing of every kind the reader knows, with the groups a later
// version's file carries besides (handles, owners, subclass markers,
// extended data, binary chunks) and sections the import does not read.
groups fullDrawing() {
    // Each variable is a 9 group followed by its value groups, and the tests rely on their
    // positions: counted from 0 after the section's name, $ACADVER is record 0, its value 1,
    // $HANDSEED 2, FF 3 and $EXTMIN 4. A variable put in between shifts these numbers.
    const groups header{{0, "SECTION"}, {2, "HEADER"},  {9, "$ACADVER"},  {1, "AC1027"},
                        {9, "$HANDSEED"}, {5, "FF"},   {9, "$EXTMIN"},   {10, "-1.5"},
                        {20, "2.25"},    {30, "0"},     {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"},
                        {0, "ENDSEC"}};
    // Twelve groups stand between the section's name and its ENDSEC, a number the records test
    // checks.
    const groups tables{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},   {2, "LAYER"}, {5, "2"},
                        {100, "AcDbSymbolTable"},       {70, "1"},      {0, "LAYER"}, {5, "10"},
                        {100, "AcDbSymbolTableRecord"}, {2, "Wall layer with a long name"},
                        {70, "0"},      {62, "7"},      {0, "ENDTAB"},  {0, "ENDSEC"}};
    // One block B with base point (1, 2, 0) and a single line. Both inserts among the entities
    // refer to it by this name, so renaming it here means renaming it there.
    const groups blocks{{0, "BLOCK"},   {5, "20"},  {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                        {100, "AcDbBlockBegin"},    {2, "B"},    {70, "0"},           {10, "1"},
                        {20, "2"},      {30, "0"},  {3, "B"},    {1, ""},
                        {0, "LINE"},    {5, "21"},  {8, "0"},    {10, "0"},           {20, "0"},
                        {30, "0"},      {11, "3"},  {21, "4"},   {31, "0"},
                        {0, "ENDBLK"},  {5, "22"},  {330, "1F"}, {100, "AcDbEntity"}, {8, "0"},
                        {100, "AcDbBlockEnd"}};
    // The records test picks entities by number, so new ones belong at the end: 0 LINE, 1 CIRCLE,
    // 2 ARC, 3 ELLIPSE, 4 TEXT, 5 POINT, 6 LWPOLYLINE, 7 POLYLINE, 8 SPLINE, 9 and 10 INSERT, 11
    // MTEXT, 12 the paper space LINE. VERTEX, ATTRIB and SEQEND belong to the entity before them
    // and have no number of their own.
    const groups entities{
        {0, "LINE"}, {5, "30"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "Wall layer with a long name"},
        {62, "1"}, {100, "AcDbLine"}, {10, "0.125"}, {20, "-3"}, {30, "0"}, {11, "1e-7"}, {21, "12345.678901234"},
        {31, "0.5"}, {1001, "APPLICATION"}, {1002, "{"}, {1000, "kept text"}, {1040, "2.5"}, {1070, "7"},
        {1071, "70000"}, {1004, "00FF10"}, {1002, "}"},
        {0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "4"}, {39, "0.5"},
        {210, "0"}, {220, "0"}, {230, "-1"},
        {0, "ARC"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "4"}, {50, "10"}, {51, "350"},
        {0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"}, {31, "0"}, {40, "0.5"},
        {41, "0"}, {42, "3.14"},
        {0, "TEXT"}, {8, "T"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "Hello \\U+00E9"}, {50, "30"},
        {7, "Standard"}, {41, "0.8"}, {72, "1"}, {11, "5"}, {21, "1"}, {31, "0"}, {100, "AcDbText"}, {73, "2"},
        {0, "POINT"}, {8, "0"}, {10, "7"}, {20, "8"}, {30, "9"},
        {0, "LWPOLYLINE"}, {5, "31"}, {8, "0"}, {100, "AcDbPolyline"}, {90, "3"}, {70, "1"}, {43, "0"},
        {38, "2"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "10"}, {20, "0"}, {10, "10"}, {20, "10"}, {42, "-0.5"},
        {0, "POLYLINE"}, {5, "32"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "64"}, {71, "4"},
        {72, "2"},
        {0, "VERTEX"}, {5, "33"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "192"},
        {0, "VERTEX"}, {5, "34"}, {8, "0"}, {10, "1"}, {20, "0"}, {30, "0"}, {70, "192"},
        {0, "VERTEX"}, {5, "35"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {70, "192"},
        {0, "VERTEX"}, {5, "36"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}, {71, "1"}, {72, "2"},
        {73, "-3"},
        {0, "SEQEND"}, {5, "37"}, {8, "0"},
        {0, "SPLINE"}, {8, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {70, "8"}, {71, "2"}, {72, "6"}, {73, "3"},
        {74, "0"}, {42, "1e-10"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {10, "0"},
        {20, "0"}, {30, "0"}, {41, "1"}, {10, "5"}, {20, "5"}, {30, "0"}, {41, "0.5"}, {10, "10"}, {20, "0"},
        {30, "0"}, {41, "1"},
        {0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "100"}, {20, "50"}, {30, "0"}, {41, "2"}, {42, "-1"}, {50, "45"},
        {70, "2"}, {71, "3"}, {44, "20"}, {45, "30"},
        {0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"},
        {0, "ATTRIB"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "value"}, {2, "TAG"},
        {0, "SEQEND"}, {8, "0"},
        {0, "MTEXT"}, {5, "40"}, {8, "Notes"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "2"}, {1, "an unknown kind"},
        {0, "LINE"}, {8, "0"}, {67, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
    // The 310 group must stay the last before ENDSEC: the records test looks for the binary chunk
    // at the end of this section.
    const groups objects{{0, "SECTION"}, {2, "OBJECTS"}, {0, "DICTIONARY"}, {5, "C"}, {100, "AcDbDictionary"},
                         {3, "ACAD_GROUP"}, {350, "D"}, {0, "XRECORD"}, {5, "E"}, {310, "0102ABCDEF"},
                         {0, "ENDSEC"}};
    groups g = header + tables;
    // Blocks and entities are listed without their section frame, which is added here; the other
    // lists bring their own. The order fixes the section numbers: 0 HEADER, 1 TABLES, 2 BLOCKS, 3
    // ENTITIES, 4 OBJECTS.
    g = g + groups{{0, "SECTION"}, {2, "BLOCKS"}} + blocks + groups{{0, "ENDSEC"}};
    g = g + groups{{0, "SECTION"}, {2, "ENTITIES"}} + entities + groups{{0, "ENDSEC"}};
    return g + objects + groups{{0, "EOF"}};
}

}  // namespace

class DxfOutputTest : public ImportTest {
  protected:
    // Runs the whole import on bytes in memory, with the same parameters on each call, so that the
    // points of two imports can be compared with each other.
    int import(const std::string &bytes, importElementList &list) {
        startList(list);
        dxfImportParams p{24, 0, 0, 0, 0};
        return importDXFData(ctx, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "d.dxf", list, &p);
    }
    skrvtest::MessageBoxRecorder boxes;
};

// Read, write, read back: the same document, member by member and record
// by record, from ASCII and from binary files; writing it again gives the
// same text, and the drawing imports to the same points.
TEST_F(DxfOutputTest, WrittenDocumentsReadBackAsTheSameDocument) {
    const groups g = fullDrawing();
    for (int form = 0; form < 3; ++form) {
        // The same groups go through the ASCII form and both binary forms. Documents are compared
        // only within one form, since a chunk such as the 310 group reads differently from a
        // binary file.
        const std::string bytes = form == 0 ? ascii(g) : binary(g, form == 2);
        auto original = readDocument(bytes);
        ASSERT_NE(original, nullptr) << "form " << form;
        std::string text;
        size_t pairs = 0;
        ASSERT_EQ(writeDXF(*original, &text, &pairs), RUVO_OK);
        auto again = readDocument(text);
        ASSERT_NE(again, nullptr) << text;
        expectSameDocument(*original, *again);
        // The second output is compared with the first, not with the input: the input may be
        // binary, and it holds groups the document drops, such as the spline's counts. After one
        // pass nothing more may change.
        std::string second;
        ASSERT_EQ(writeDXF(*again, &second), RUVO_OK);
        EXPECT_EQ(second, text);
        // Two lines a pair.
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), 2 * pairs);

        importElementList before, after;
        ASSERT_EQ(import(bytes, before), RUVO_OK);
        ASSERT_EQ(import(text, after), RUVO_OK);
        // A tolerance of 0 can hold because the numbers in the text read back as the same doubles,
        // so both imports calculate from equal input.
        expectPoints(after.first(), points(before.first()), 0);
    }
}

// What the members do not take stays as records in file order; sections
// the import does not read are kept whole; the unknown kind and the paper
// space stay in the document, outside the drawing.
TEST(DxfRecords, ObjectsKeepTheGroupsNoMemberTakes) {
    auto doc = readDocument(ascii(fullDrawing()));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->sectionCount(), 5u);
    EXPECT_EQ(doc->section(1).name, "TABLES");
    EXPECT_EQ(doc->section(1).records.count, 12u);  // all up to its ENDSEC
    EXPECT_EQ(doc->section(2).records.count, 0u);   // blocks hold their own
    // The result is the variable's position among the header's records, with its value in the
    // record after it; -1 means not found. Upper and lower case differ.
    EXPECT_EQ(doc->findVariable("$ACADVER"), 0);
    EXPECT_EQ(doc->findVariable("$EXTMIN"), 4);
    EXPECT_EQ(doc->findVariable("$acadver"), -1);
    EXPECT_EQ(doc->version(), "AC1027");

    const dxfEntity &line = doc->entity(0);
    EXPECT_EQ(doc->layerName(line.layer), "Wall layer with a long name");
    // The layer (8) and the two end points (10 to 31) have gone into members. The rest keeps its
    // order, which matters for the extended data: the braces of the 1002 groups enclose what
    // stands between them.
    EXPECT_EQ(recordTexts(*doc, line.records),
              (std::vector<std::string>{"5=30", "330=1F", "100=AcDbEntity", "62=1", "100=AcDbLine",
                                        "1001=APPLICATION", "1002={", "1000=kept text", "1040=2.5", "1070=7",
                                        "1071=70000", "1004=00FF10", "1002=}"}));
    dxfValue v;
    // The last argument counts the matches to pass over, 0 if left out. The line has two 100
    // groups: 0 gives AcDbEntity, 1 gives AcDbLine, and 2 finds nothing.
    ASSERT_TRUE(doc->getGroupValue(line.records, 100, &v, 1));
    EXPECT_STREQ(v.text, "AcDbLine");
    EXPECT_FALSE(doc->getGroupValue(line.records, 100, &v, 2));
    ASSERT_TRUE(doc->getGroupValue(line.records, 1040, &v));
    EXPECT_EQ(v.d, 2.5);
    // A point has nothing besides its members.
    const dxfEntity &point = doc->entity(5);
    // Guards the fixed number: if the drawing's order changes, the test stops here instead of
    // checking another kind of entity.
    ASSERT_EQ(point.type, DXF_ENTITY_POINT);
    EXPECT_EQ(point.records.count, 0u);
    // Counts that follow from the lists are not kept; the tolerance is.
    const dxfEntity &spline = doc->entity(8);
    ASSERT_EQ(spline.type, DXF_ENTITY_SPLINE);
    // The 72 group said 6 and the 73 group 3, just as many as there are 40 and 10 groups, so both
    // can be worked out again from the lists. The 42 group has no such source.
    EXPECT_EQ(recordTexts(*doc, spline.records), (std::vector<std::string>{"42=1e-10"}));
    EXPECT_EQ(doc->entity(7).vertices.size(), 4u);
    EXPECT_EQ(recordTexts(*doc, doc->entity(7).more().endRecords), (std::vector<std::string>{"5=37", "8=0"}));
    // The attributes of an insert are left out, and with them its flag.
    EXPECT_FALSE(doc->entity(10).more().flags66);
    const dxfEntity &unknown = doc->entity(11);
    EXPECT_EQ(unknown.type, DXF_ENTITY_UNKNOWN);
    EXPECT_EQ(unknown.more().text, "MTEXT");
    // Seven groups follow the name MTEXT; the layer becomes a member and six stay. The text member
    // holds the name of the kind, while the drawing's own text, group 1, is among the records.
    EXPECT_EQ(recordTexts(*doc, unknown.records).size(), 6u);
    EXPECT_TRUE(doc->entity(12).paperSpace);
    // Handles continue above the highest of the file.
    EXPECT_EQ(doc->newHandle(), "100");
    // Handles are hexadecimal and each call uses one up. The highest is the FF of $HANDSEED, above
    // the entities' 40, so the first new one is FF + 1 = 100.
    EXPECT_EQ(doc->newHandle(), "101");

    // A binary chunk reads as the hexadecimal text of its bytes.
    auto binaryDoc = readDocument(binary(fullDrawing(), false));
    ASSERT_NE(binaryDoc, nullptr);
    const std::vector<std::string> objects = recordTexts(*binaryDoc, binaryDoc->section(4).records);
    // The binary form stores the ten characters "0102ABCDEF" as ten bytes, and each byte reads as
    // two digits: '0' is 30, '1' is 31, 'A' is 41. From the ASCII file the same group keeps its
    // ten characters.
    EXPECT_EQ(objects.back(), "310=30313032414243444546");
}

TEST(DxfRecords, TheNameDictionary) {
    dxfDictionary names(3);
    int a = 1, b = 2;
    const char *stored = nullptr;
    // True means the name was new, false that it was there and only its value was replaced. The
    // dictionary does not own the values: a and b are locals, so it must never free them.
    EXPECT_TRUE(names.insert("Layer", &stored, &a));
    EXPECT_STREQ(stored, "Layer");
    EXPECT_FALSE(names.insert("Layer", &stored, &b));  // replaced
    void *value = nullptr;
    ASSERT_TRUE(names.find("Layer", &value));
    EXPECT_EQ(value, &b);
    EXPECT_FALSE(names.find("layer", &value));  // case counts
    // A failed find also clears the value, so the &b of the search before does not linger.
    EXPECT_EQ(value, nullptr);
    // Compares addresses, not letters: insert and getText have to hand out the same stored text.
    EXPECT_EQ(names.getText("Layer"), stored);
    EXPECT_EQ(names.getText("none"), nullptr);
    // Many names stay findable as the chains grow.
    for (int i = 0; i < 20000; ++i) names.insert("n" + std::to_string(i), nullptr, &a);
    EXPECT_EQ(names.size(), 20001u);
    ASSERT_TRUE(names.find("n19999", &value));
    // The text must not have moved during 20000 more inserts, or pointers handed out earlier would
    // dangle. A table that grows may relink its entries but not copy their names elsewhere.
    EXPECT_EQ(names.getText("Layer"), stored);
    EXPECT_TRUE(names.remove("n5"));
    EXPECT_FALSE(names.remove("n5"));
    EXPECT_FALSE(names.find("n5", &value));
    names.clear();
    EXPECT_EQ(names.size(), 0u);
    EXPECT_FALSE(names.find("Layer", &value));
}

// A document written to a file through the safe save, and one built here
// from nothing but entities.
TEST_F(DxfOutputTest, FilesAndDocumentsBuiltHere) {
    dxfDocument doc;
    dxfEntity e;
    e.type = DXF_ENTITY_LWPOLYLINE;
    // The layer number is valid only in the document that gave it, so it has to come from the one
    // the entity is added to.
    e.layer = doc.addLayer("Cut");
    for (const dxfVec3 &p : {dxfVec3{0, 0, 0}, dxfVec3{4, 0, 0}, dxfVec3{4, 3, 0}}) {
        dxfVertex v;
        v.position = p;
        e.vertices.push_back(v);
    }
    // A bulge is the tangent of a quarter of the arc's angle, and belongs to the segment that
    // starts at its vertex. 1 makes a half circle from (4, 0) to (4, 3), with radius 1.5.
    e.vertices[1].bulge = 1;
    doc.addEntity(std::move(e));
    dxfEntity stray;
    stray.type = DXF_ENTITY_POINT;
    stray.layer = 57;  // no such layer: written on "0"
    doc.addEntity(std::move(stray));
    // The local path hides the fixture's function of the same name, hence this-> here and in the
    // last check.
    const wxString path = this->path("built.dxf");
    ASSERT_EQ(writeDXFFile(doc, path), RUVO_OK);
    const std::string text = readAll(path);
    auto back = readDocument(text);
    ASSERT_NE(back, nullptr) << text;
    ASSERT_EQ(back->entityCount(), 2u);
    expectSameEntity(doc, doc.entity(0), *back, back->entity(0), "built");
    EXPECT_EQ(back->layerName(back->entity(0).layer), "Cut");
    EXPECT_EQ(back->layerName(back->entity(1).layer), "0");
    // The dispatcher takes the written file like any other.
    importElementList list;
    ASSERT_EQ(import(text, list), RUVO_OK);
    // The three vertices alone would give three points; more than that shows the half circle came
    // through as a curve.
    EXPECT_GT(list.first()->pointCount, 3u);

    // A folder that does not exist comes back as an error code.
    EXPECT_EQ(writeDXFFile(doc, this->path("no/such/folder/x.dxf")), RUVO_ERROR_CREATE_FILE);
}

// Binary files may hold texts no ASCII line can: leading blanks, line
// breaks, code 999 as a value. The output reads back as itself; what stood
// for structure and would not (an unknown kind named " ENDSEC", a section
// record " ENDSEC", a section named "\nBLOCKS" that would come back as the
// blocks) is left out.
TEST(DxfOutput, TextsOfBinaryFilesBecomeWhatAnAsciiFileCanHold) {
    // The binary form gives each text its exact bytes, so " ENDSEC" with its blank is an ordinary
    // text on reading and ends nothing. On an ASCII line, where leading blanks do not count, the
    // same text would close the section early.
    const groups g{{0, "SECTION"}, {2, "OBJECTS"}, {0, " ENDSEC"}, {999, "not a comment here"}, {5, "A"},
                   {0, "ENDSEC"}, {0, "SECTION"}, {2, "\nBLOCKS"}, {0, "BLOC K"}, {0, "\x01"}, {10, "1"},
                   {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
                   {0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "  two\nlines\r"},
                   {0, " ENDSEC"}, {8, "0"}, {10, "1"},
                   {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"},
                   {0, "ENDSEC"}, {0, "EOF"}};
    auto doc = readDocument(binary(g, true));
    ASSERT_NE(doc, nullptr);
    // TEXT, the unknown " ENDSEC" and LINE. Only the first and last are in the output.
    ASSERT_EQ(doc->entityCount(), 3u);
    std::string text;
    ASSERT_EQ(writeDXF(*doc, &text), RUVO_OK);
    auto back = readDocument(text);
    ASSERT_NE(back, nullptr) << text;
    ASSERT_EQ(back->entityCount(), 2u);
    // From "  two\nlines\r": the leading blanks go, and the line feed and the carriage return each
    // become a blank, which leaves one at the end.
    EXPECT_EQ(back->entity(0).more().text, "two lines ");
    // The unknown entity has to go together with its groups 8 and 10. Left behind, they would fall
    // to the TEXT before it and set its x from 0 to 1.
    EXPECT_EQ(back->entity(1).type, DXF_ENTITY_LINE);
    // Of the three records only the handle is left: " ENDSEC" would read as structure, and a 999
    // line is a comment in an ASCII file.
    EXPECT_EQ(recordTexts(*back, back->section(0).records), (std::vector<std::string>{"5=A"}));
    ASSERT_EQ(doc->sectionCount(), 3u);  // OBJECTS, "\nBLOCKS", ENTITIES
    EXPECT_EQ(back->sectionCount(), 2u);
    EXPECT_EQ(back->section(1).name, "ENTITIES");
    std::string second;
    ASSERT_EQ(writeDXF(*back, &second), RUVO_OK);
    EXPECT_EQ(second, text);
}
