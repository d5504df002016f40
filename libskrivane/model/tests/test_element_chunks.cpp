// One element's chunk: the record with every field, the upgrades of older
// record versions, the repairs of values out of range, vertices and their
// flags, plug-in save data, the import source, and bodies whose counts and
// sizes do not fit the chunk.
#include <cmath>
#include <cstring>

#include "elementFileTestEnv.h"
#include "model/elements/entitySliceMesh.h"
#include "model/elements/entityGroundShape.h"

using namespace entitytest;
using namespace elementfiletest;

namespace {

// Builds element chunks as byte vectors, either by letting an element write itself or by laying
// out a record by hand, then reads them into a fresh element and compares its fields. bodyOf and
// readInto are the two halves of a round trip, while storedElement makes bodies that the writer
// would not produce, such as old versions, wrong sizes and spoiled values. The body runs in a
// fixed order: block header, record, a save-data block if the record names a library, then the
// vertex block. Ownership follows the outcome: an element that joined a group or its owner on
// reading stays there, the others are deleted by the test.
class ElementChunkTest : public ElementFileTest {
  protected:
    // The body of e's own element chunk under tag (header checked).
    static bytes bodyOf(entityBase *e, const char *tag) {
        bytes out;
        chunkWriter w(&out);
        // The qualified call bypasses a derived class's override, so out holds the element's own
        // chunk without what an override might write around it.
        EXPECT_EQ(e->entityBase::writeChunk(w, tag), RUVO_OK);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), tag);
        // The size field counts the bytes behind the 8-byte chunk header. Comparing it with
        // out.size() - 8 also proves that nothing was written after the chunk.
        EXPECT_EQ(ruvo_util_get_be32(&out[4]), out.size() - 8);
        return bytes(out.begin() + 8, out.end());
    }

    // Reads body into e; ok, with the bytes consumed in *consumed.
    int readInto(entityBase *e, const bytes &body, entityGroup *group, uint32_t *consumed = nullptr) {
        chunkCursor in(body.data(), body.size());
        // -1 is neither success (1) nor failure (0), so a reader that returns without setting ok
        // fails both kinds of check.
        int ok = -1;
        const uint32_t used = e->readChunk(in, &ok, project, group);
        if (consumed) *consumed = used;
        return ok;
    }

    // A record of the given version and stored size, then a vertex block
    // with the points.
    static bytes storedElement(const entityRecord &r, uint32_t version, uint32_t size,
                               const std::vector<drvx_point> &points) {
        uint8_t record[ENTITY_RECORD_SIZE];
        encodeEntityRecord(r, record);
        bytes body = blockHeader(version, size);
        // Copies at most the encoded record; a larger size is filled up with 0xEE below. Size 600
        // gives the first 600 bytes, size 800 gives 748 record bytes and 52 of filler. The header
        // carries the requested size in both cases, so the vertex block begins exactly where the
        // reader should look for it.
        body.insert(body.end(), record, record + std::min<uint32_t>(size, ENTITY_RECORD_SIZE));
        body.resize(body.size() + (size > ENTITY_RECORD_SIZE ? size - ENTITY_RECORD_SIZE : 0), 0xEE);
        append(body, blockHeader(1, static_cast<uint32_t>(points.size() * ELEMENT_VERTEX_SIZE)));
        for (const drvx_point &p : points) {
            uint8_t entry[ELEMENT_VERTEX_SIZE];
            putElementVertex(entry, p);
            body.insert(body.end(), entry, entry + sizeof(entry));
        }
        return body;
    }

    // A valid baseline for the tests to spoil one field at a time. The index i * 5 hits 0, 5, 10
    // and 15, the diagonal of the 4x4 matrix. The pen slots need ENTITY_PEN_EMPTY set explicitly,
    // because the zero left by the initialiser is a real pen index.
    static entityRecord plainRecord(uint32_t points) {
        entityRecord r = {};
        for (int i = 0; i < 4; ++i) r.matrix[i * 5] = 1000000;
        for (uint16_t &pen : r.pens) pen = ENTITY_PEN_EMPTY;
        r.pens[0] = 1;
        // The stored form is one higher than the value in memory, so this reads back as no skipped
        // marks.
        r.skipMarks = 1;
        r.pointCount = points;
        return r;
    }
};

TEST_F(ElementChunkTest, RecordTableCoversEveryByte) { EXPECT_TRUE(entityRecordFieldsComplete()); }

// Coordinates are stored as whole ten-thousandths, rounded half away from zero: 1.00006 becomes
// 10000.6 and then 10001, 0.00005 becomes 0.5 and then 1. 1e9 would need 1e13, so it is held at
// INT32_MAX and comes back as 214748.3647. Flags up to 0xFFFF survive whole; once a higher bit is
// set, bits 8 to 15 are lost with it.
TEST_F(ElementChunkTest, VertexEntriesRoundToATenThousandthAndKeepFlagsUpToBitFifteen) {
    struct vertexCase {
        double x;
        uint32_t flags;
        int32_t stored;
        double back;
        uint32_t flagsBack;
    };
    const vertexCase cases[] = {
        {1.00006, 0x1, 10001, 1.0001, 0x1},
        {-1.00006, 0x8001, -10001, -1.0001, 0x8001},
        {0.00004, 0xFFFF, 0, 0.0, 0xFFFF},
        {0.00005, 0x010005, 1, 0.0001, 0x05},  // a flag above bit 15: only bits 0-7 stay
        {1e9, 0x800000 | 0x42, INT32_MAX, INT32_MAX / 10000.0, 0x42},
    };
    for (const vertexCase &c : cases) {
        uint8_t entry[ELEMENT_VERTEX_SIZE];
        putElementVertex(entry, drvx_point{c.x, 2.5, -3.25, c.flags});
        EXPECT_EQ(static_cast<int32_t>(ruvo_util_get_be32(entry)), c.stored) << c.x;
        // The last byte of the entry stays zero even for flags that reach above bit 15.
        EXPECT_EQ(entry[15], 0);
        const drvx_point p = getElementVertex(entry);
        EXPECT_DOUBLE_EQ(p.x, c.back) << c.x;
        EXPECT_DOUBLE_EQ(p.y, 2.5);
        EXPECT_DOUBLE_EQ(p.z, -3.25);
        EXPECT_EQ(p.flags, c.flagsBack) << std::hex << c.flags;
    }
    // The stored form of 0x010005 as another writer may have left it.
    uint8_t entry[ELEMENT_VERTEX_SIZE] = {};
    // The low flag byte sits at 12 and the flags shifted right by eight follow as a big-endian
    // pair: 0x010005 >> 8 is 0x0100. Filling the entry by hand shows that the reader drops the
    // high flag itself and does not depend on the writer having done so.
    entry[12] = 0x05;
    ruvo_util_put_be16(entry + 13, 0x0100);
    EXPECT_EQ(getElementVertex(entry).flags, 0x05u);
}

TEST_F(ElementChunkTest, VersionNineRecordComesBackWhole) {
    // The record below uses pens 2, 1 and 0, so a third pen must exist under each head. Otherwise
    // index 2 would lie beyond the list, and reading would grow the project instead of simply
    // restoring the record. The other lists get clones of their own, not the same pointer.
    penData *third = clonePen(*(*project->penLists[0])[0]);
    project->penLists[0]->push_back(third);
    for (int head = 1; head < SKRV_HEAD_COUNT; ++head) project->penLists[head]->push_back(clonePen(*third));

    entityPrimary *e = new entityPrimary(nullptr, project, root());
    e->name = "Every field";
    entityRecord &rec = e->record;
    rec.copiesX = 3;
    rec.copiesY = 4;
    rec.copiesZ = 5;
    rec.copyDistanceX = -7;
    rec.copyDistanceY = 8;
    rec.copyDistanceZ = 9;
    rec.layer = 7;
    rec.sliceNumber = 1234;
    rec.repeatMarks = 10000;
    rec.skipMarks = 6;
    rec.skipOffset = 2;
    rec.copySetId = 0xAB;
    rec.headFlags = ENTITY_HEAD_EXPLICIT | 2;
    rec.flags = 0x10104;
    for (int i = 0; i < ENTITY_PEN_SLOTS; ++i) {
        // Gives pens 2, 1, 0 and then empty slots. The falling order makes a mix-up between slot
        // number and pen index visible, and the repeats 0, 3, 6 and so on differ from slot to
        // slot.
        rec.pens[i] = i < 3 ? static_cast<uint16_t>(2 - i) : ENTITY_PEN_EMPTY;
        rec.penRepeats[i] = static_cast<uint16_t>(i * 3);
    }
    rec.zOffsetPerRepeat = -250;
    rec.thickness = 1200;
    rec.userId = 77;
    // The rotation gives matrix entries that are not whole millionths, which is why the comparison
    // after reading allows half a millionth.
    drvx_matrix_rotate(e->matrix, nullptr, 0.0, 0.0, 33.3);
    drvx_matrix_translate(e->matrix, 12.5, -3.25, 1.0);
    // The first x and the second y carry more digits than the file keeps: 1.00004 is stored as
    // 10000 and 5.12346 as 51235, hence the 1.0 and 5.1235 expected below.
    setGeometry(e, {{1.00004, 2, 3, 0x8}, {-4.5, 5.12346, 0, 0x8000 | DRVX_POINT_LAST}});
    // The centre is stored more coarsely than the vertices, in thousandths: 10.0004 becomes 10000
    // and returns as 10.0, -20.0006 becomes -20001 and returns as -20.001.
    e->centre = drvx_point{10.0004, -20.0006, 0.5, 0};
    e->centreSet = 1;
    const drvx_matrix matrix = *e->matrix;

    const bytes body = bodyOf(e, "ENTP");
    const uint32_t uid = e->uid;
    // The uid, the matrix and the record are copied out because e is deleted before the second
    // element is read and compared.
    const entityRecord r = e->record;
    delete e;
    ASSERT_EQ(body.size(), 2 * ELEMENT_BLOCK_HEADER_SIZE + ENTITY_RECORD_SIZE + 2 * ELEMENT_VERTEX_SIZE);
    EXPECT_EQ(ruvo_util_get_be32(body.data()), 9u);
    EXPECT_EQ(ruvo_util_get_be32(body.data() + 4), 748u);
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 16 + 590), 7u);  // skip marks plus one
    EXPECT_EQ(ruvo_util_get_be32(body.data() + 16 + 736), uid);

    // Not deleted at the end: a successful read puts it into root(), which holds it from then on.
    entityPrimary *back = new entityPrimary(nullptr, project, root());
    uint32_t consumed = 0;
    ASSERT_EQ(readInto(back, body, root(), &consumed), 1);
    EXPECT_EQ(consumed, body.size());
    EXPECT_EQ(root()->children.back(), back);  // a primary joins the group it is read into
    EXPECT_EQ(back->name, "Every field");
    const entityRecord &b = back->record;
    EXPECT_EQ(b.copiesX, 3);
    EXPECT_EQ(b.copiesY, 4);
    EXPECT_EQ(b.copiesZ, 5);
    EXPECT_EQ(b.copyDistanceX, -7);
    EXPECT_EQ(b.copyDistanceY, 8);
    EXPECT_EQ(b.copyDistanceZ, 9);
    EXPECT_EQ(b.layer, 7);
    EXPECT_EQ(b.sliceNumber, 1234);
    EXPECT_EQ(b.repeatMarks, 10000);
    EXPECT_EQ(b.skipMarks, 6);
    EXPECT_EQ(b.skipOffset, 2);
    EXPECT_EQ(b.copySetId, 0xAB);
    EXPECT_EQ(b.headFlags, ENTITY_HEAD_EXPLICIT | 2);
    EXPECT_EQ(b.flags, 0x10104u);
    EXPECT_EQ(0, std::memcmp(b.pens, r.pens, sizeof(r.pens)));
    EXPECT_EQ(0, std::memcmp(b.penRepeats, r.penRepeats, sizeof(r.penRepeats)));
    EXPECT_EQ(b.zOffsetPerRepeat, -250);
    EXPECT_EQ(b.thickness, 1200);
    EXPECT_EQ(b.userId, 77);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back->matrix->e[i], matrix.e[i], 0.5e-6) << i;
    ASSERT_EQ(back->pointCount, 2u);
    EXPECT_DOUBLE_EQ(back->geometry[0].x, 1.0);
    EXPECT_DOUBLE_EQ(back->geometry[1].y, 5.1235);
    EXPECT_EQ(back->geometry[0].flags, 0x8u);
    EXPECT_EQ(back->geometry[1].flags, 0x8000u | DRVX_POINT_LAST);
    EXPECT_EQ(back->centreSet, 1);
    EXPECT_NEAR(back->centre.x, 10.0, 1e-9);
    EXPECT_NEAR(back->centre.y, -20.001, 1e-9);
    EXPECT_NEAR(back->centre.z, 0.5, 1e-9);
    EXPECT_EQ(back->skipCounter, -2);  // reset: minus the skip offset
    EXPECT_EQ(back->outputValid, 1);
    // Written again, the element gives the same bytes but for its own uid.
    bytes again = bodyOf(back, "ENTP");
    // The new element writes its own uid, so the old one is patched in at record offset 736. The
    // rest can match byte for byte because the values were already rounded by the first write:
    // 5.1235 gives 51235 again.
    ruvo_util_put_be32(again.data() + 16 + 736, uid);
    EXPECT_EQ(again, body);
}

// Geometry and mesh points have separate counts, 3 and 2 here, so a reader that used one count for
// both arrays would be caught. Both kinds are read with a null group, and the two differ in
// whether reading places the element.
TEST_F(ElementChunkTest, MeshPointsOfGroundShapesAndMeshesComeBack) {
    for (int kind : {ENTITY_TYPE_GROUND_SHAPE, ENTITY_TYPE_SLICE_MESH}) {
        entityGroup *owner = new entityGroup(nullptr, project, root(), true);
        root()->addChild(owner, nullptr, false, false);
        entityBase *e = kind == ENTITY_TYPE_GROUND_SHAPE
                            ? static_cast<entityBase *>(new entityGroundShape(nullptr, project, owner))
                            : new entitySliceMesh(nullptr, project, owner);
        setGeometry(e, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, DRVX_POINT_LAST}});
        // The count has to be set along with the array, since meshCount tells the writer how many
        // of the points to store. The array stays with the element; the test does not free it.
        e->meshPoints = drvx_geom_realloc(nullptr, 2);
        e->meshPoints[0] = drvx_point{5, 6, 7, 0};
        e->meshPoints[1] = drvx_point{-5, -6, -7, 0x4};
        e->meshCount = 2;
        const bytes body = bodyOf(e, elementChunkTag(kind));
        delete e;

        entityBase *back = kind == ENTITY_TYPE_GROUND_SHAPE
                               ? static_cast<entityBase *>(new entityGroundShape(nullptr, project, owner))
                               : new entitySliceMesh(nullptr, project, owner);
        ASSERT_EQ(readInto(back, body, nullptr), 1) << kind;
        EXPECT_EQ(back->pointCount, 3u);
        ASSERT_EQ(back->meshCount, 2u);
        EXPECT_DOUBLE_EQ(back->meshPoints[1].z, -7.0);
        EXPECT_EQ(back->meshPoints[1].flags, 0x4u);
        if (kind == ENTITY_TYPE_SLICE_MESH) {
            // A mesh joins its owner's sub-elements.
            ASSERT_NE(owner->subElements, nullptr);
            EXPECT_EQ(owner->subElements->children.back(), back);
        } else {
            delete back;  // a ground shape is placed by the reader of its chunk
        }
    }
}

// The bytes are the same full-size record each time and the version number alone decides which
// fields are believed. By the table, pens count from version 2, pen repeats from 3, the z offset
// from 4, thickness from 5, the user id from 6 and the centre by version 8. Fields a version lacks
// take defaults, even though usable values are present in the bytes.
TEST_F(ElementChunkTest, OlderRecordVersionsAreUpgraded) {
    entityRecord r = plainRecord(1);
    r.pens[0] = 1;
    r.pens[1] = 0;
    r.penRepeats[0] = 4;
    r.penRepeats[1] = 0xFFFF;
    r.zOffsetPerRepeat = 11;
    r.thickness = 22;
    r.userId = 33;
    // Stored in thousandths, so it reads as 5.0. The single vertex lies at x = 1, so a centre
    // taken from the box gives 1.0 and the two sources cannot be confused.
    r.centre[0] = 5000;
    struct versionCase {
        uint32_t version;
        uint16_t firstPen, secondPen, firstRepeat;
        int32_t zOffset, thickness, userId;
        // Selects the expected centre below; it is not compared with the element's own centreSet.
        bool centreSet;
    };
    const versionCase cases[] = {
        {1, 0, ENTITY_PEN_EMPTY, 0, 0, 1, 0, false},  // first pen 0, the others as constructed
        {2, 1, 0, 0, 0, 1, 0, false},
        {3, 1, 0, 4, 0, 1, 0, false},
        {4, 1, 0, 4, 11, 1, 0, false},  // thickness 1 and no centre
        {5, 1, 0, 4, 11, 22, 0, false},
        {6, 1, 0, 4, 11, 22, 33, false},
        {8, 1, 0, 4, 11, 22, 33, true},
        {9, 1, 0, 4, 11, 22, 33, true},
    };
    for (const versionCase &c : cases) {
        entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
        ASSERT_EQ(readInto(e, storedElement(r, c.version, ENTITY_RECORD_SIZE, {{1, 1, 1, 0}}), nullptr), 1);
        EXPECT_EQ(e->record.pens[0], c.firstPen) << c.version;
        EXPECT_EQ(e->record.pens[1], c.secondPen) << c.version;
        EXPECT_EQ(e->record.penRepeats[0], c.firstRepeat) << c.version;
        EXPECT_EQ(e->record.penRepeats[1], 0) << c.version;  // 0xFFFF reads as 0
        EXPECT_EQ(e->record.zOffsetPerRepeat, c.zOffset) << c.version;
        EXPECT_EQ(e->record.thickness, c.thickness) << c.version;
        EXPECT_EQ(e->record.userId, c.userId) << c.version;
        // Without a stored centre the first statistics put it in the middle of the box.
        EXPECT_DOUBLE_EQ(e->centre.x, c.centreSet ? 5.0 : 1.0) << c.version;
        delete e;
    }
}

// The size in the block header, not the size of the record the reader knows, has to decide where
// the next block starts. With 600 bytes, reading a full record would swallow the vertex block;
// with 800, stopping after 748 would take filler for a block header.
TEST_F(ElementChunkTest, ShortAndLongRecordBlocksKeepTheBlocksBehindThemInStep) {
    entityRecord r = plainRecord(2);
    r.pens[0] = 1;
    r.userId = 99;
    // 600 bytes: the pens lie beyond them and stay empty; the vertex block
    // follows right behind the 600 bytes.
    // (The point count lies beyond them too: the element has no vertices.)
    entityPrimary *shortOne = new entityPrimary(nullptr, project, nullptr);
    const bytes shortBody = storedElement(r, 9, 600, {{1, 2, 3, 0}, {4, 5, 6, DRVX_POINT_LAST}});
    uint32_t consumed = 0;
    ASSERT_EQ(readInto(shortOne, shortBody, nullptr, &consumed), 1);
    for (uint16_t pen : shortOne->record.pens) EXPECT_EQ(pen, ENTITY_PEN_EMPTY);
    EXPECT_EQ(shortOne->pointCount, 0u);
    // The two stored vertices are unused because no count was read, yet they still belong to the
    // chunk and have to be consumed for whatever follows it.
    EXPECT_EQ(consumed, shortBody.size());
    delete shortOne;

    // A longer record of a later kind: its known part is taken, the rest passed over.
    entityPrimary *longOne = new entityPrimary(nullptr, project, nullptr);
    // The 52 bytes behind the known record are 0xEE, so a vertex block looked for too early would
    // begin with 0xEEEEEEEE. Getting both points back shows that the reader jumped by the stored
    // size.
    ASSERT_EQ(readInto(longOne, storedElement(r, 10, 800, {{1, 2, 3, 0}, {4, 5, 6, DRVX_POINT_LAST}}), nullptr), 1);
    EXPECT_EQ(longOne->record.userId, 99);
    ASSERT_EQ(longOne->pointCount, 2u);
    EXPECT_DOUBLE_EQ(longOne->geometry[0].x, 1.0);
    delete longOne;
}

// Covers both ends of the shift. The writer turns 0 into 1, and a stored 0 has 1 taken from it and
// wraps in 16 bits to 65535. The shift belongs to the element's writer and reader;
// encodeEntityRecord stores the field as it stands.
TEST_F(ElementChunkTest, SkipMarksAreStoredPlusOne) {
    entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
    e->record.skipMarks = 0;
    const bytes body = bodyOf(e, "ENTP");
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 16 + 590), 1u);
    delete e;

    entityRecord r = plainRecord(0);
    r.skipMarks = 0;  // as stored: reads back as 65535
    entityPrimary *back = new entityPrimary(nullptr, project, nullptr);
    ASSERT_EQ(readInto(back, storedElement(r, 9, ENTITY_RECORD_SIZE, {}), nullptr), 1);
    EXPECT_EQ(back->record.skipMarks, 65535);
    delete back;
}

// The repairs follow different rules. A repeat count above the limit falls back to 0, whereas a
// layer is moved to the nearest end, -3 to 0 and 12 to 9. Head flags are cleared as a whole if the
// head cannot be used. Head 3 is the counterexample that has to pass unchanged, and in each case
// the element still loads.
TEST_F(ElementChunkTest, ValuesOutOfRangeAreRepaired) {
    struct repairCase {
        const char *what;
        void (*spoil)(entityRecord &);
        bool (*repaired)(const entityRecord &);
    };
    const repairCase cases[] = {
        {"repeat marks above 10000", [](entityRecord &r) { r.repeatMarks = 10001; },
         [](const entityRecord &r) { return r.repeatMarks == 0; }},
        {"negative layer", [](entityRecord &r) { r.layer = -3; }, [](const entityRecord &r) { return r.layer == 0; }},
        {"layer above 9", [](entityRecord &r) { r.layer = 12; }, [](const entityRecord &r) { return r.layer == 9; }},
        {"head flags 255", [](entityRecord &r) { r.headFlags = 0xFF; },
         [](const entityRecord &r) { return r.headFlags == 0; }},
        {"head 9", [](entityRecord &r) { r.headFlags = ENTITY_HEAD_EXPLICIT | 9; },
         [](const entityRecord &r) { return r.headFlags == 0; }},
        {"head with pens", [](entityRecord &r) { r.headFlags = ENTITY_HEAD_EXPLICIT | 3; },
         [](const entityRecord &r) { return r.headFlags == (ENTITY_HEAD_EXPLICIT | 3); }},
        {"legacy pen field", [](entityRecord &r) { r.legacyPen = 5; },
         [](const entityRecord &r) { return r.legacyPen == 0; }},
    };
    for (const repairCase &c : cases) {
        // A fresh record for each case, so that one spoiled field cannot influence the next
        // result.
        entityRecord r = plainRecord(0);
        c.spoil(r);
        entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
        ASSERT_EQ(readInto(e, storedElement(r, 9, ENTITY_RECORD_SIZE, {}), nullptr), 1) << c.what;
        EXPECT_TRUE(c.repaired(e->record)) << c.what;
        delete e;
    }
    // A head whose pen list is empty.
    for (penData *pen : *project->penLists[4]) releasePen(pen);
    // The list holds plain pointers, so the pens are released first; clear() alone would just drop
    // the pointers. Head 4 is a valid number, but without pens an element could not be drawn with
    // it, so the flags fall back to 0.
    project->penLists[4]->clear();
    entityRecord r = plainRecord(0);
    r.headFlags = ENTITY_HEAD_EXPLICIT | 4;
    entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
    ASSERT_EQ(readInto(e, storedElement(r, 9, ENTITY_RECORD_SIZE, {}), nullptr), 1);
    EXPECT_EQ(e->record.headFlags, 0);
    delete e;
}

// Reading an element can change the project: index 12 needs 13 pens, so the lists grow from 3 to
// 13 and the element keeps its index. They grow together, under head 8 as well, though one element
// asked for one pen.
TEST_F(ElementChunkTest, APenBeyondTheListMakesTheProjectGrow) {
    for (penList *list : project->penLists) list->push_back(clonePen(*list->front()));
    ASSERT_EQ(project->penLists[0]->size(), 3u);
    entityRecord r = plainRecord(0);
    r.pens[0] = 12;
    entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
    ASSERT_EQ(readInto(e, storedElement(r, 9, ENTITY_RECORD_SIZE, {}), nullptr), 1);
    EXPECT_EQ(project->penLists[0]->size(), 13u);
    EXPECT_EQ(project->penLists[8]->size(), 13u);  // every list
    EXPECT_EQ(e->record.pens[0], 12);
    delete e;

    // An index no project reaches is not made; the element gets the default pen.
    r.pens[0] = 60000;
    r.pointCount = 1;
    e = new entityPrimary(nullptr, project, nullptr);
    ASSERT_EQ(readInto(e, storedElement(r, 9, ENTITY_RECORD_SIZE, {{0, 0, 0, DRVX_POINT_LAST}}), nullptr), 1);
    // Still 13, from the first element: the index 60000 added nothing, and the element was given
    // an existing pen instead.
    EXPECT_EQ(project->penLists[0]->size(), 13u);
    EXPECT_EQ(e->record.pens[0], getDefaultPenIndex(project));
    delete e;
}

// Two kinds of excess are treated differently. Too many vertices are cut down to those present and
// the element loads, but a record or save data that does not fit makes the whole element fail.
TEST_F(ElementChunkTest, CountsAndSizesAreHeldToTheChunk) {
    // A point count far beyond the two entries stored.
    entityRecord r = plainRecord(0xFFFFFFFFu);
    entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
    ASSERT_EQ(readInto(e, storedElement(r, 9, ENTITY_RECORD_SIZE, {{1, 0, 0, 0}, {2, 0, 0, 0}}), nullptr), 1);
    EXPECT_EQ(e->pointCount, 2u);
    delete e;

    // A vertex block that claims more than the chunk holds.
    bytes body = storedElement(plainRecord(3), 9, ENTITY_RECORD_SIZE, {{1, 0, 0, 0}, {2, 0, 0, 0}});
    // Overwrites the size field of the vertex block header, which lies behind the 16-byte record
    // header, the record and the 4-byte version. The record asks for 3 points and the block claims
    // far more, but two entries are there, so two are read.
    ruvo_util_put_be32(body.data() + 16 + ENTITY_RECORD_SIZE + 4, 0x7FFFFFF0u);
    e = new entityPrimary(nullptr, project, nullptr);
    ASSERT_EQ(readInto(e, body, nullptr), 1);
    EXPECT_EQ(e->pointCount, 2u);
    delete e;

    // Bodies that end early: no element.
    const bytes whole = storedElement(plainRecord(1), 9, ENTITY_RECORD_SIZE, {{1, 0, 0, 0}});
    // The record block ends at 16 + 748 = 764. The cuts leave nothing, a header one byte short, a
    // header without a record, part of a record, and a record one byte short. root() is passed so
    // that an element added in spite of the failure would show up in its children.
    for (size_t cut : {size_t(0), size_t(15), size_t(16), size_t(400), size_t(763)}) {
        e = new entityPrimary(nullptr, project, nullptr);
        uint32_t consumed = 0;
        EXPECT_EQ(readInto(e, bytes(whole.begin(), whole.begin() + cut), root(), &consumed), 0) << cut;
        EXPECT_LE(consumed, cut);
        EXPECT_TRUE(root()->children.empty());
        delete e;
    }
    // Plug-in data longer than its chunk.
    entityRecord plugged = plainRecord(0);
    // Naming a library makes the reader expect a save-data block right behind the record, so the
    // header appended below is read as that block and not as vertices.
    writeTextField(plugged.libraryPath, sizeof(plugged.libraryPath), "addplugins/pexo_add_hatch.so");
    uint8_t record[ENTITY_RECORD_SIZE];
    encodeEntityRecord(plugged, record);
    body = blockHeader(9, ENTITY_RECORD_SIZE);
    body.insert(body.end(), record, record + sizeof(record));
    // Claims 1000 bytes where 10 follow.
    append(body, blockHeader(1, 1000));
    append(body, bytes(10, 1));
    entityPrimary *owner = new entityPrimary(nullptr, project, root());
    root()->addChild(owner, nullptr, false, false);
    entityAdditional *hatch = new entityAdditional(nullptr, project, owner);
    EXPECT_EQ(readInto(hatch, body, root()), 0);
    // The hatch would have been placed among its owner's sub-elements. Null shows that the failed
    // read attached nothing, which is also why the test still has to delete the hatch.
    EXPECT_EQ(owner->subElements, nullptr);
    delete hatch;
}

// The stored and the regenerated geometry differ in both count and values, four points from 100
// upwards against three that end at x = 9, so a mixture of the two would be noticed. The plug-in
// gets its save data back and makes the points from it.
TEST_F(ElementChunkTest, PlugInThatRegeneratesItsGeometryIgnoresTheStoredVertices) {
    entityPrimary *e = new entityPrimary(nullptr, project, root());
    bindFake(e, nullptr, "priplugins\\regen.dll", {7, 8, 9});
    setGeometry(e, {{100, 100, 100, 0}, {200, 200, 200, 0}, {300, 300, 300, 0}, {400, 0, 0, DRVX_POINT_LAST}});
    const bytes body = bodyOf(e, "ENTP");
    delete e;

    entityPrimary *back = new entityPrimary(nullptr, project, root());
    uint32_t consumed = 0;
    ASSERT_EQ(readInto(back, body, root(), &consumed), 1);
    EXPECT_EQ(consumed, body.size());  // past the stored vertices all the same
    EXPECT_EQ(pluginDataOf(back), (bytes{7, 8, 9}));
    ASSERT_EQ(back->pointCount, 3u);
    EXPECT_DOUBLE_EQ(back->geometry[2].x, 9.0);
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 16 + 744), 0x2345u);  // low 16 bits of the command id
}

// The library is bound under a relative name, with either kind of slash and even a .dll ending,
// but the path it was loaded from is what gets stored. A path too long for the field loses its
// leading folders, since the end is what identifies the library when it is bound again.
TEST_F(ElementChunkTest, BoundElementStoresThePathItsLibraryWasLoadedFrom) {
    struct pathCase {
        const char *library;
        const char *stored;
    };
    const pathCase cases[] = {
        {"priplugins/text.so", "/opt/skrivane/plugins/text.so"},
        {"..\\priplugins\\long.dll", "plugins/long.so"},  // trailing folders of a path longer than the field
    };
    for (const pathCase &c : cases) {
        entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
        bindFake(e, nullptr, c.library, {1});
        const bytes body = bodyOf(e, "ENTP");
        delete e;
        // The library path field starts 256 bytes into the record, behind the 16-byte block
        // header.
        EXPECT_EQ(readTextField(body.data() + 16 + 256, 300), c.stored);
        entityPrimary *back = new entityPrimary(nullptr, project, root());
        ASSERT_EQ(readInto(back, body, root()), 1) << c.library;  // and binds again from it
        EXPECT_NE(back->library, nullptr);
    }
}

TEST_F(ElementChunkTest, PlugInWithoutSaveDataStillGetsItsBlock) {
    entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
    bindFake(e, nullptr, "priplugins/text.so", {});
    fakePluginHost::release(e);  // delivers no save data
    setGeometry(e, {{1, 2, 3, 0}, {4, 5, 6, DRVX_POINT_LAST}});
    const bytes body = bodyOf(e, "ENTP");
    delete e;
    // The reader decides from the library path whether a save-data block follows. If the writer
    // left out an empty one, the vertex block would be taken for save data and the points would be
    // lost.
    EXPECT_EQ(ruvo_util_get_be32(body.data() + 16 + ENTITY_RECORD_SIZE + 4), 0u);  // an empty save-data block
    entityPrimary *back = new entityPrimary(nullptr, project, root());
    ASSERT_EQ(readInto(back, body, root()), 1);
    ASSERT_EQ(back->pointCount, 2u);  // the vertices are found behind it
    EXPECT_DOUBLE_EQ(back->geometry[1].z, 6.0);
}

TEST_F(ElementChunkTest, PrimaryWhosePlugInIsMissingIsNotLoaded) {
    entityPrimary *e = new entityPrimary(nullptr, project, root());
    bindFake(e, nullptr, "priplugins/text.so", {1, 2});
    setGeometry(e, {{0, 0, 0, DRVX_POINT_LAST}});
    const bytes body = bodyOf(e, "ENTP");
    delete e;
    // Must come after the body is written, because the element has to be bound for its library
    // path to be stored, and before the read, which then finds no plug-in to bind.
    fakePluginHost::get().installed.clear();
    entityPrimary *back = new entityPrimary(nullptr, project, root());
    EXPECT_EQ(readInto(back, body, root()), 0);
    EXPECT_TRUE(root()->children.empty());
    // The failed read left the element outside root(), so it still belongs to the test.
    delete back;
}

TEST_F(ElementChunkTest, ImportSourceComesBackWithOrWithoutParameters) {
    std::vector<wxString> watched;
    // Static, so that the lambda below can reach the list without a capture. It is pointed at this
    // run's local vector before the callback is installed.
    static std::vector<wxString> *watchList;
    watchList = &watched;
    entityHost.addFileWatch = [](const wxString &path, entityBase *) { watchList->push_back(path); };
    for (const bytes &parameters : {bytes{}, bytes{1, 2, 3, 4, 5}}) {
        entityPrimary *e = new entityPrimary(nullptr, project, nullptr);
        // Without this flag there would be no reason to watch the file; it has to be stored too,
        // since the watch is expected again after reading.
        e->importSource.flags = IMPORT_SOURCE_WATCH;
        ASSERT_EQ(
            e->setImportSource(17, "/data/drawing.dxf", parameters.data(), static_cast<uint32_t>(parameters.size())),
            RUVO_OK);
        bytes out;
        chunkWriter w(&out);
        e->writeImportSource(w);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "ENIM");
        // Chunk header 8, block header 16, source record 1020, second block header 16, then the
        // parameters: 1060 bytes without any, 1065 with five. The second header is written even
        // when nothing follows it.
        EXPECT_EQ(out.size(), 8 + 16 + 1020 + 16 + parameters.size());
        delete e;

        // Forgets watches added while the source was being set, so the single entry expected below
        // must come from the read.
        watched.clear();
        entityPrimary *back = new entityPrimary(nullptr, project, nullptr);
        chunkCursor in(out.data() + 8, out.size() - 8);
        int ok = 0;
        EXPECT_EQ(back->readImportSource(in, &ok), out.size() - 8);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(back->hasImportSource, 1);
        int32_t kind = 0;
        wxString path;
        if (parameters.empty()) {
            // Having no parameters is reported as its own result although the source was read;
            // hasImportSource is what tells that a source exists.
            EXPECT_EQ(back->getImportSource(&kind, &path, nullptr, 0), RUVO_ERROR_NO_MORE_DATA);
            EXPECT_EQ(back->importerParameterSize, 0u);
        } else {
            uint8_t buffer[8] = {};
            ASSERT_EQ(back->getImportSource(&kind, &path, buffer, sizeof(buffer)), RUVO_OK);
            EXPECT_EQ(kind, 17);
            EXPECT_EQ(path, "/data/drawing.dxf");
            EXPECT_EQ(0, std::memcmp(buffer, parameters.data(), parameters.size()));
        }
        ASSERT_EQ(watched.size(), 1u);
        EXPECT_EQ(watched[0], "/data/drawing.dxf");

        // Cut short: nothing of it is taken.
        entityPrimary *cut = new entityPrimary(nullptr, project, nullptr);
        // One byte less than the body. With parameters the last of them is missing, without them
        // the end of the second block header. ok starts at 1, so the 0 has to be set by the
        // reader.
        chunkCursor shortIn(out.data() + 8, out.size() - 9);
        ok = 1;
        cut->readImportSource(shortIn, &ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(cut->hasImportSource, 0);
        delete cut;
        delete back;
    }
}

}  // namespace
