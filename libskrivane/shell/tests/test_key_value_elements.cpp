// Key/value element and pen operations on a project in memory, with the
// stand-in element plug-ins loaded from the build tree and no engine
// thread (the command relay then runs every canvas command at once).
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "entityTestEnv.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/ruvoBinHeadSp.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/interfaceHelpers.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"

namespace {

using bytes = std::vector<uint8_t>;

// Builds a zero-filled record with a big-endian version at byte 0 and length at byte 2. The size
// must be at least 4 for both fields to fit. Bytes a test does not set afterwards are therefore
// expected to be zero.
bytes header(uint32_t size, uint16_t version, uint16_t length) {
    bytes r(size, 0);
    ruvo_util_put_be16(&r[0], version);
    ruvo_util_put_be16(&r[2], length);
    return r;
}
// Writes four bytes big-endian at a byte offset, without a bounds check. Negative values pass
// through uint32_t as two's complement, and the reading overload below turns them back into the
// same int32_t.
void be32(bytes &r, uint32_t at, int32_t v) { ruvo_util_put_be32(&r[at], uint32_t(v)); }
int32_t be32(const bytes &r, uint32_t at) { return int32_t(ruvo_util_get_be32(&r[at])); }

// The _list twins, called through a variadic wrapper as a host would.
int createViaList(unsigned *uid, ...) {
    // va_start names the last fixed parameter, so the kind and the 0 after it already travel
    // inside the list, ahead of the key/value pairs. The caller must end the pairs with nullptr,
    // as for the variadic form.
    va_list list;
    va_start(list, uid);
    const int rc = skrv_create_element_list(uid, list);
    va_end(list);
    return rc;
}
int modifyViaList(int uid, unsigned *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_modify_element_list(uid, count, list);
    va_end(list);
    return rc;
}
// Here the value after each key is a pointer that receives the result, not the value itself.
int getViaList(int uid, int *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_get_element_value_list(uid, count, list);
    va_end(list);
    return rc;
}
int createPenViaList(unsigned head, int *index, int *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_create_pen_list(head, index, count, list);
    va_end(list);
    return rc;
}
int modifyPenViaList(unsigned head, unsigned pen, int *count, ...) {
    va_list list;
    va_start(list, count);
    const int rc = skrv_modify_pen_list(head, pen, count, list);
    va_end(list);
    return rc;
}

// Fixture for the tests that need a project: it adds the element plug-in libraries and the global
// project and engine pointers to the tree that TreeTest provides. The interface calls take neither
// a project nor an engine as an argument.
class KeyValueTest : public entitytest::TreeTest {
  protected:
    // The base class comes first because the project it provides is used right after. The plug-in
    // lists are made last, as they take both the project and the engine settings.
    void SetUp() override {
        TreeTest::SetUp();
        engine.showUI = 0;
        engineInitPtr = &engine;
        projectDataPtr = project;
        createElementPluginLists(project, &engine, wxString::FromUTF8(STANDIN_LIB_DIR));
    }
    // Extra projects go first, while the plug-in libraries used by their loaded elements are still
    // there. The global pointers are cleared before the base class takes down the tree, so they do
    // not outlast this test.
    void TearDown() override {
        for (projectData *p : others) {
            releaseProjectData(p);
            freeProjectData(p);
        }
        projectDataPtr = nullptr;
        engineInitPtr = nullptr;
        TreeTest::TearDown();  // elements before the libraries that own their instances
        releaseElementPluginLists();
    }

    // Returns null when no element below the root has the uid, so tests that go on to use the
    // pointer check it first.
    entityBase *element(unsigned uid) { return root()->findByUid(uid, false); }
    // Asks the element's plug-in for its save record. A missing element or one without a library
    // gives an empty vector, which must not be indexed; checking the size first turns that case
    // into a test failure.
    static bytes saved(entityBase *e) {
        bytes data;
        if (e && e->library) e->library->getSaveData(e, &data);
        return data;
    }
    bytes savedOf(unsigned uid) { return saved(element(uid)); }

    // Makes a second, empty project that TearDown releases and frees; callers must not free it
    // themselves. EXPECT_EQ is used because ASSERT_EQ returns without a value and so does not
    // compile in a function that returns one.
    projectData *newProject() {
        projectData *p = allocProjectData();
        EXPECT_EQ(initProjectData(nullptr, p), RUVO_OK);
        resetProjectData(p, false, nullptr);
        others.push_back(p);
        return p;
    }

    // A member rather than a local of SetUp, because the global pointer and the plug-in lists are
    // given its address and the tests change its settings later.
    engineInitData engine;
    std::vector<projectData *> others;
};

TEST_F(KeyValueTest, EveryGeometricKindIsCreatedWithItsDefaults) {
    struct row {
        const char *kind;
        bytes expected;
    };
    // Each row holds the whole record expected from a create without keys. Comparing all bytes
    // also catches a stray value in a field whose default is zero.
    std::vector<row> rows;
    bytes line = header(40, 1, 40);
    be32(line, 8, 1000);
    rows.push_back({"PriLine", line});
    bytes rect = header(52, 1, 52);
    be32(rect, 8, 1000);
    rows.push_back({"PriRectangle", rect});
    bytes tri = header(48, 1, 48);
    be32(tri, 8, 1000);
    rows.push_back({"PriTriangle", tri});
    bytes poly = header(24, 1, 24);
    be32(poly, 8, 1000);
    rows.push_back({"PriPolygon", poly});
    bytes bez = header(28, 1, 28);
    be32(bez, 8, 1000);
    rows.push_back({"PriBezier", bez});
    // Circle and spiral records carry their flags at offset 8, so the 1000 found at offset 8 in
    // the simpler kinds sits at offset 12 here.
    bytes circle = header(56, 2, 56);
    be32(circle, 12, 1000);
    be32(circle, 32, 360000);
    be32(circle, 40, 100);
    rows.push_back({"PriCircle", circle});
    // Offsets 28, 32 and 40 are the fields that the keys "RadiusInner", "Radius" and "Slope"
    // write, so their defaults are 5000, 25000 and 5000.
    bytes spiral = header(60, 3, 60);
    be32(spiral, 12, 1000);
    be32(spiral, 28, 5000);
    be32(spiral, 32, 25000);
    be32(spiral, 36, 360000);
    be32(spiral, 40, 5000);
    be32(spiral, 44, 100);
    rows.push_back({"PriSpiral", spiral});
    rows.push_back({"PriDot", header(24, 1, 24)});

    for (const row &r : rows) {
        // Starts with a value that is neither zero nor a uid handed out here, so a create that
        // never wrote its result would fail at the lookup below.
        unsigned uid = 12345;
        EXPECT_EQ(skrv_create_element(&uid, r.kind, 0, nullptr), RUVO_OK) << r.kind;
        ASSERT_NE(uid, 0u) << r.kind;
        entityBase *e = element(uid);
        ASSERT_NE(e, nullptr) << r.kind;
        EXPECT_EQ(e->parent, root()) << r.kind;
        EXPECT_EQ(saved(e), r.expected) << r.kind;
    }
    // One child per row: creating an element adds it to the root exactly once and brings in
    // nothing else.
    EXPECT_EQ(root()->children.size(), rows.size());
}

TEST_F(KeyValueTest, PolygonPointsFollowTheOccurrencesOfEachCoordinateKey) {
    unsigned uid = 0;
    // Each axis has its own counter: the n-th "X" goes to point n, whatever stands between. Two
    // "X" and one "Y" thus make the points (1, 5, 0) and (2, 0, 0), with coordinates that were not
    // named left at zero.
    ASSERT_EQ(skrv_create_element(&uid, "PriPolygon", 0, "X", 1, "X", 2, "Y", 5, nullptr), RUVO_OK);
    bytes r = savedOf(uid);
    // A polygon record is 24 bytes followed by 12 bytes per point (x, y, z), so two points give
    // 48. The length field at byte 2 has to grow with it, and the point count is at offset 16.
    ASSERT_EQ(r.size(), 24u + 24u);
    EXPECT_EQ(ruvo_util_get_be16(&r[2]), 48);
    EXPECT_EQ(be32(r, 16), 2);
    EXPECT_EQ((std::vector<int32_t>{be32(r, 24), be32(r, 28), be32(r, 32), be32(r, 36), be32(r, 40), be32(r, 44)}),
              (std::vector<int32_t>{1, 5, 0, 2, 0, 0}));

    unsigned other = 0;
    // The order of the axes does not matter: "Y" before "X" still fills the same first point, so
    // the record is 24 + 12 = 36 bytes.
    ASSERT_EQ(skrv_create_element(&other, "PriPolygon", 0, "Y", 5, "X", 1, nullptr), RUVO_OK);
    r = savedOf(other);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(be32(r, 16), 1);
    EXPECT_EQ(be32(r, 24), 1);
    EXPECT_EQ(be32(r, 28), 5);
}

TEST_F(KeyValueTest, PolygonModifyKeepsNegativePointsAndChangesOnlyWhatItNames) {
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriPolygon", 0, "X", -1000, "Y", -2000, "X", 3000, "Y", 4000, "X", -5000, "Y",
                                  6000, "Open", 1, nullptr),
              RUVO_OK);
    const bytes before = savedOf(uid);
    ASSERT_EQ(before.size(), 24u + 36u);
    // No keys: the element's points go back unchanged and its output is stale.
    unsigned count = 99;
    entityBase *e = element(uid);
    // Set by hand so that the zero checked after the call can only come from the modify itself.
    // The count likewise starts at 99 to show that it is written.
    e->outputValid = 1;
    EXPECT_EQ(skrv_modify_element(int(uid), &count, nullptr), RUVO_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(savedOf(uid), before);
    EXPECT_EQ(e->outputValid, 0);

    // "Z" has its own counter, so 9 lands in the first point although an "X" came before it. The
    // four "X" values go to offsets 24, 36, 48 and 60, the x fields of points 0 to 3. The y values
    // are not named and stay, such as 6000 at offset 52.
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "X", -7, "Z", 9, "X", 8, "X", 11, "X", 12, nullptr), RUVO_OK);
    const bytes after = savedOf(uid);
    ASSERT_EQ(after.size(), 24u + 48u);  // the fourth "X" adds a point
    EXPECT_EQ(be32(after, 12), 1);       // "Open" kept
    EXPECT_EQ(be32(after, 24), -7);
    EXPECT_EQ(be32(after, 28), -2000);
    EXPECT_EQ(be32(after, 32), 9);
    EXPECT_EQ(be32(after, 36), 8);
    EXPECT_EQ(be32(after, 48), 11);
    EXPECT_EQ(be32(after, 52), 6000);
    EXPECT_EQ(be32(after, 60), 12);
}

TEST_F(KeyValueTest, CoordinateOccurrencesAreLimitedWhereTheKindLimitsThem) {
    // A refused create overwrites the caller's uid with 0 and leaves no half-made element in the
    // tree.
    unsigned uid = 77;
    EXPECT_EQ(skrv_create_element(&uid, "PriTriangle", 0, "X", 1, "X", 2, "X", 3, "X", 4, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(uid, 0u);
    EXPECT_TRUE(root()->children.empty());

    // Three on a triangle place its third point; a line ignores its third.
    ASSERT_EQ(skrv_create_element(&uid, "PriTriangle", 0, "X", 1, "X", 2, "X", 3, "Y", 7, "Y", 8, "Y", 9, nullptr),
              RUVO_OK);
    bytes r = savedOf(uid);
    EXPECT_EQ((std::vector<int32_t>{be32(r, 12), be32(r, 16), be32(r, 24), be32(r, 28), be32(r, 36), be32(r, 40)}),
              (std::vector<int32_t>{1, 7, 2, 8, 3, 9}));
    // The points of a line start at offset 12 and take 12 bytes each, so offset 36 would be the x
    // of a third point. It stays 0: the third "X" is accepted but not stored, while a fourth makes
    // the call fail.
    ASSERT_EQ(skrv_create_element(&uid, "PriLine", 0, "X", 1, "X", 2, "X", 3, nullptr), RUVO_OK);
    r = savedOf(uid);
    EXPECT_EQ(be32(r, 12), 1);
    EXPECT_EQ(be32(r, 24), 2);
    EXPECT_EQ(be32(r, 36), 0);
    EXPECT_EQ(skrv_create_element(&uid, "PriLine", 0, "X", 1, "X", 2, "X", 3, "X", 4, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "PriBezier", 0, "Y", 1, "Y", 2, "Y", 3, "Y", 4, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    // The counters start again with every call, also on modify.
    ASSERT_EQ(skrv_create_element(&uid, "PriLine", 0, "X", 1, "X", 2, nullptr), RUVO_OK);
    unsigned count = 0;
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "X", 10, nullptr), RUVO_OK);
    r = savedOf(uid);
    EXPECT_EQ(be32(r, 12), 10);
    EXPECT_EQ(be32(r, 24), 2);
}

TEST_F(KeyValueTest, CircleKeysFlagsAndGeometry) {
    unsigned flagged = 0;
    // "Flags" adds to the bits already set and "ResetFlags" takes bits away, so after "ccw",
    // "flatright" and a reset of "ccw" only 0x4 remains. The kind's own name is accepted as a key
    // here, and its value 12345 is read and dropped.
    ASSERT_EQ(
        skrv_create_element(&flagged, "PriCircle", 0, "Radius", 1000, "LineMode", "dashed", "PriCircle", 12345, "Flags",
                            "ccw", "Flags", "flatright", "ResetFlags", "ccw", "LineMode", "wavy", nullptr),
        RUVO_OK);
    const bytes r = savedOf(flagged);
    EXPECT_EQ(be32(r, 4), 3);  // "dashed" in the circle's numbering; "wavy" changed nothing
    EXPECT_EQ(ruvo_util_get_be32(&r[8]), 0x4u);
    EXPECT_EQ(be32(r, 28), 1000);

    unsigned uid = 0;
    // Keys and record count in µm while the output is in mm: X 2000, Y -3000 and Radius 10000 give
    // a circle of 10 around (2, -3). That is why the distance below uses x - 2 and y + 3.
    ASSERT_EQ(skrv_create_element(&uid, "PriCircle", 0, "X", 2000, "Y", -3000, "Radius", 10000, nullptr), RUVO_OK);
    // The output lies on the circle of 10 mm around (2, -3).
    entityBase *e = element(uid);
    ASSERT_NE(e->geometry, nullptr);
    // Creating made the output.
    ASSERT_NE(e->output, nullptr);
    EXPECT_EQ(e->outputValid, 1);
    // Without a lower bound on the point count, an empty output would pass the loop below without
    // checking anything.
    ASSERT_GT(e->pointCount, 10u);
    for (uint32_t i = 0; i < e->pointCount; ++i)
        EXPECT_NEAR(std::hypot(e->output[i].x - 2.0, e->output[i].y + 3.0), 10.0, 1e-3) << i;

    // A modify of the radius regenerates the geometry through the plug-in.
    unsigned count = 0;
    // A modify keeps the element object, so e stays valid. Its output has to be updated before the
    // points are read again, and the centre must still be (2, -3), as only the radius was named.
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "Radius", 4000, nullptr), RUVO_OK);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    for (uint32_t i = 0; i < e->pointCount; ++i)
        EXPECT_NEAR(std::hypot(e->output[i].x - 2.0, e->output[i].y + 3.0), 4.0, 1e-3) << i;
}

TEST_F(KeyValueTest, UnknownKeysKindsAndUidsAnswer16AndChangeNothing) {
    unsigned uid = 5;
    // Kind names are case-sensitive. "PriSerPort" is refused here although an existing element of
    // that kind can be modified by keys.
    EXPECT_EQ(skrv_create_element(&uid, "pricircle", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "PriSerPort", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "SliceGroup", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    // The unknown key comes after a valid one, and still no element remains in the tree.
    EXPECT_EQ(skrv_create_element(&uid, "PriCircle", 0, "Radius", 5, "Colour", 3, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_TRUE(root()->children.empty());

    ASSERT_EQ(skrv_create_element(&uid, "PriCircle", 0, "Radius", 5000, nullptr), RUVO_OK);
    const bytes before = savedOf(uid);
    unsigned count = 0;
    // Modifying an element is all or nothing: "Radius" 9 is valid and comes first, yet the record
    // is unchanged because a later key is unknown. Pens behave differently and keep what came
    // before the failing key.
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "Radius", 9, "Bogus", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(savedOf(uid), before);
    EXPECT_EQ(skrv_modify_element(int(uid) + 1000, &count, "Radius", 9, nullptr), RUVO_ERROR_INVALID_INPUT);
    int getCount = 3, radius = 0;
    // Reading has no such protection, as each value goes straight to the caller's pointer. The
    // count is still set to 0 when the call fails.
    EXPECT_EQ(skrv_get_element_value(int(uid), &getCount, "Radius", &radius, "Bogus", &radius, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(getCount, 0);
    EXPECT_EQ(radius, 5000);  // written before the unknown key ended the call
    // An element without a plug-in is not a key/value kind.
    entityPrimary *plain = rectangle(root(), 0, 0, 1, 1);
    root()->addChild(plain, nullptr, false, false);
    EXPECT_EQ(skrv_modify_element(int(plain->uid), &count, nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(KeyValueTest, RectangleCountsItsKeySlotsOnModify) {
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 2500, nullptr),
              RUVO_OK);
    ASSERT_NE(uid, 0u);
    unsigned count = 0;
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "LineLength", 2000, "X", -6000, nullptr), RUVO_OK);
    // For a rectangle the count is not the number of keys: two accepted keys leave 3, and a
    // failure at the second key leaves 2. The polygon and serial-port tests see 0 after a
    // successful modify.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "LineLength", 2000, "Nope", 1, "X", 3, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(count, 2u);
    // The record still shows the first modify. In the failed call "X" 3 stood after the unknown
    // key, so the corner stays at -6000.
    const bytes r = savedOf(uid);
    EXPECT_EQ(be32(r, 8), 2000);
    EXPECT_EQ(be32(r, 12), -6000);
    // The box of the output is the rectangle (µm in the record, mm outside).
    entityBase *e = element(uid);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    // The limits start outside any expected value, so an output without points would fail the
    // checks below instead of passing them.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        minX = std::min(minX, e->output[i].x);
        maxX = std::max(maxX, e->output[i].x);
        minY = std::min(minY, e->output[i].y);
        maxY = std::max(maxY, e->output[i].y);
    }
    EXPECT_NEAR(minX, -6.0, 1e-6);
    EXPECT_NEAR(maxX, 5.0, 1e-6);
    EXPECT_NEAR(minY, -5.0, 1e-6);
    EXPECT_NEAR(maxY, 2.5, 1e-6);
}

TEST_F(KeyValueTest, OnlyTheFirstFiftyKeysAreLookedAt) {
    unsigned uid = 0;
    // 60 "X" keys: 50 points, the rest ignored without error.
#define X10 "X", 1, "X", 2, "X", 3, "X", 4, "X", 5, "X", 6, "X", 7, "X", 8, "X", 9, "X", 10
    ASSERT_EQ(skrv_create_element(&uid, "PriPolygon", 0, X10, X10, X10, X10, X10, X10, nullptr), RUVO_OK);
#undef X10
    // Every key in the call is an "X" and adds one point, so the point count equals the number of
    // keys that were read.
    EXPECT_EQ(be32(savedOf(uid), 16), 50);
}

TEST_F(KeyValueTest, ListTwinsBehaveAsTheVariadicForms) {
    unsigned a = 0, b = 0;
    ASSERT_EQ(skrv_create_element(&a, "PriDot", 0, "X", 3, "Y", 4, "LineMode", "cust", nullptr), RUVO_OK);
    ASSERT_EQ(createViaList(&b, "PriDot", 0, "X", 3, "Y", 4, "LineMode", "cust", nullptr), RUVO_OK);
    // Two separate elements must exist, otherwise comparing their records would prove nothing.
    EXPECT_NE(a, b);
    EXPECT_EQ(savedOf(a), savedOf(b));
    unsigned ca = 9, cb = 9;
    EXPECT_EQ(skrv_modify_element(int(a), &ca, "Z", 7, nullptr), RUVO_OK);
    EXPECT_EQ(modifyViaList(int(b), &cb, "Z", 7, nullptr), RUVO_OK);
    EXPECT_EQ(savedOf(a), savedOf(b));
    EXPECT_EQ(ca, cb);
    unsigned none = 5;
    EXPECT_EQ(createViaList(&none, "PriNothing", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(modifyViaList(int(b), &cb, "Bogus", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    int ga = 4, gb = 4, za = 0, zb = 0;
    EXPECT_EQ(skrv_get_element_value(int(a), &ga, "Z", &za, nullptr), RUVO_OK);
    EXPECT_EQ(getViaList(int(b), &gb, "Z", &zb, nullptr), RUVO_OK);
    EXPECT_EQ(za, 7);
    EXPECT_EQ(zb, 7);
    EXPECT_EQ(ga, 0);
    EXPECT_EQ(gb, 0);

    int ia = -1, ib = -1, na = 5, nb = 5;
    ASSERT_EQ(skrv_create_pen(1, &ia, &na, "Power", 40, "Name", "twin", nullptr), RUVO_OK);
    ASSERT_EQ(createPenViaList(1, &ib, &nb, "Power", 40, "Name", "twin", nullptr), RUVO_OK);
    // A new pen is appended, so its index follows directly on the one created before it.
    EXPECT_EQ(ib, ia + 1);
    EXPECT_EQ(na, 0);
    EXPECT_EQ(nb, 0);
    EXPECT_EQ(skrv_modify_pen(1, ia, &na, "Frequency", 30000, nullptr), RUVO_OK);
    EXPECT_EQ(modifyPenViaList(1, unsigned(ib), &nb, "Frequency", 30000, nullptr), RUVO_OK);
    for (const char *key : {"Power", "Frequency"}) {
        // The two results start out different, so a get that returned RUVO_OK without writing
        // would fail the comparison.
        int va = 0, vb = 1;
        EXPECT_EQ(skrv_get_pen_value(1, unsigned(ia), key, &va), RUVO_OK);
        EXPECT_EQ(skrv_get_pen_value(1, unsigned(ib), key, &vb), RUVO_OK);
        EXPECT_EQ(va, vb) << key;
    }
    EXPECT_EQ(modifyPenViaList(1, 9999, &nb, "Power", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
}

// The serial-port kind is found by the one library name it is bound with.
TEST_F(KeyValueTest, ASerialPortElementIsModifiedByKeys) {
    // Built directly, because creating the "PriSerPort" kind by keys is refused. The modify call
    // then finds the element by its uid.
    entityPrimary *port = new entityPrimary(&engine, project, root());
    ASSERT_EQ(port->attachPlugin(root(), "pexo_pri_serialport.so", 0, nullptr, false, false, false), RUVO_OK);
    const bytes before = saved(port);
    ASSERT_EQ(before.size(), 2140u);

    // The parameter block has the device name at 0, the baud rate as a double at 96 and an int32
    // at 104, in the host's byte order. It is stored behind the 4-byte record head, so the baud
    // rate reappears at 96 + 4 = 100 and the text follows at 4 + 110 = 114.
    uint8_t params[110] = {};
    std::strcpy(reinterpret_cast<char *>(params), "/dev/ttyUSB1");
    const double baud = 115200;
    std::memcpy(params + 96, &baud, 8);
    const int32_t bits = 7;
    std::memcpy(params + 104, &bits, 4);
    unsigned count = 5;
    // Unlike on the circle, the kind's own name takes no value here: "Text" right after it is
    // already the next key, with "HELLO" as its value.
    EXPECT_EQ(skrv_modify_element(int(port->uid), &count, "SerialParams", params, "PriSerPort", "Text", "HELLO",
                                  "Timeout", 250, "InputText", "OK", nullptr),
              RUVO_OK);
    EXPECT_EQ(count, 0u);
    const bytes after = saved(port);
    ASSERT_EQ(after.size(), 2140u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&after[4]), "/dev/ttyUSB1");
    double baudBack = 0;
    // memcpy is used because a double at offset 100 need not be aligned for direct access. These
    // numbers are in host order, unlike the big-endian fields of the geometric records.
    std::memcpy(&baudBack, &after[100], 8);
    EXPECT_EQ(baudBack, 115200);
    EXPECT_STREQ(reinterpret_cast<const char *>(&after[114]), "HELLO");
    EXPECT_STREQ(reinterpret_cast<const char *>(&after[1136]), "OK");
    int32_t timeout = 0;
    std::memcpy(&timeout, &after[1132], 4);
    EXPECT_EQ(timeout, 250);
    EXPECT_EQ(0, std::memcmp(&after[0], &before[0], 4));  // version and length from the element
}

TEST_F(KeyValueTest, PenKeysStoreAndReadBack) {
    // The size before the create is also the index the new pen must get.
    const size_t lengths = project->penLists[0]->size();
    int index = -1, count = 7;
    // Speeds of 0 and -5 are both raised to 1. A "PLength" of 12 is kept in µs and also as 12000
    // ns. "HPeriod" is accepted without error but reads back as 0.
    ASSERT_EQ(skrv_create_pen(2, &index, &count, "JSpeed", 0, "MSpeed", -5, "PLength", 12, "HPeriod", 5, "Colour",
                              0x00112233, "Name", "Stift \xE4", nullptr),
              RUVO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, int(lengths));
    // A pen created for one head is added to all nine lists, so the same index is valid for every
    // head.
    for (int head = 0; head < 9; ++head) EXPECT_EQ(project->penLists[head]->size(), lengths + 1) << head;
    // Refers to the pen object itself, so the changes made by the later modify calls can be read
    // through it without another lookup.
    const penData &pen = *(*project->penLists[2])[index];
    EXPECT_EQ(pen.jumpSpeed, 1);
    EXPECT_EQ(pen.markSpeed, 1);
    EXPECT_EQ(pen.pulseLength, 12);
    EXPECT_EQ(pen.pulseLengthNs, 12000);
    int v = -1;
    EXPECT_EQ(skrv_get_pen_value(2, unsigned(index), "PLength", &v), RUVO_OK);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(skrv_get_pen_value(2, unsigned(index), "HPeriod", &v), RUVO_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(skrv_get_pen_value(2, unsigned(index), "Colour", &v), RUVO_OK);
    EXPECT_EQ(v, 0x00112233);

    char name[64];
    EXPECT_EQ(skrv_get_pen_name(2, unsigned(index), name, sizeof name), RUVO_OK);
    // The name is given as a single Latin-1 byte, 0xE4, and comes back the same way. The UTF-8
    // getter returns the same letter as the two bytes C3 A4.
    EXPECT_STREQ(name, "Stift \xE4");
    EXPECT_EQ(skrv_get_pen_name_utf8(2, unsigned(index), name, sizeof name), RUVO_OK);
    EXPECT_STREQ(name, "Stift \xC3\xA4");
    // The fill shows that a refused call leaves the caller's buffer alone. The index used is the
    // list size, the first one that is out of range.
    std::memset(name, 'q', sizeof name);
    EXPECT_EQ(skrv_get_pen_name(2, unsigned(project->penLists[2]->size()), name, sizeof name),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(name[0], 'q');

    // The later of the two pulse-length keys decides.
    EXPECT_EQ(skrv_modify_pen(2, index, &count, "PLength", 7, "PLengthN", 1500, nullptr), RUVO_OK);
    EXPECT_EQ(skrv_get_pen_value(2, unsigned(index), "PLength", &v), RUVO_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(skrv_get_pen_value(2, unsigned(index), "PLengthN", &v), RUVO_OK);
    EXPECT_EQ(v, 1500);

    // Fuzz values are checked against the base the pen had when they come.
    EXPECT_EQ(skrv_modify_pen(2, index, &count, "WobbleAmp", 100, "WobbleAmpFuzz", 100, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(pen.wobbleAmp, 100);
    EXPECT_EQ(skrv_modify_pen(2, index, &count, "WobbleAmpFuzz", 99, nullptr), RUVO_OK);
    EXPECT_EQ(pen.wobbleAmpFuzz, 99);

    // The pen's own tag ends the list; other unknown keys fail.
    EXPECT_EQ(skrv_modify_pen(2, index, &count, "Power", 55, "Set/Modify Pen", 0, "Bogus", 1, nullptr), RUVO_OK);
    EXPECT_EQ(pen.power, 55);
    EXPECT_EQ(skrv_modify_pen(2, index, &count, "Power", 66, "Bogus", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(pen.power, 66);  // changes before the failing key stay
    EXPECT_EQ(skrv_get_pen_value(2, unsigned(index), "Bogus", &v), RUVO_ERROR_INVALID_INPUT);

    // Heads run from 0 to 8. Head 9 is refused before any list grows, so the index checked below,
    // lengths + 1, is still one past the last pen.
    EXPECT_EQ(skrv_create_pen(9, &index, &count, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(project->penLists[0]->size(), lengths + 1);
    EXPECT_EQ(skrv_modify_pen(0, int(lengths + 1), &count, "Power", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(KeyValueTest, ElementsCreatedByKeysComeBackFromTheSavedProject) {
    unsigned rect = 0, circle = 0, poly = 0;
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, nullptr),
              RUVO_OK);
    ASSERT_EQ(skrv_create_element(&circle, "PriCircle", 0, "X", 20000, "Radius", 7500, "Resolution", 64, nullptr),
              RUVO_OK);
    ASSERT_EQ(
        skrv_create_element(&poly, "PriPolygon", 0, "X", 0, "Y", 0, "X", 30000, "Y", 0, "X", 0, "Y", 40000, nullptr),
        RUVO_OK);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "skrv_key_value_elements";
    std::filesystem::create_directories(dir);
    const wxString path = wxString::FromUTF8((dir / "by_keys.skrv").string());
    {
        // The writer is gone before the reader opens the same path, so loading depends only on
        // what reached the file.
        drvxProject writer(&engine);
        ASSERT_EQ(writer.saveProject(path, project, PROJECT_SAVE_ALL), RUVO_OK);
    }
    projectData *back = newProject();
    {
        drvxProject reader(&engine);
        ASSERT_EQ(reader.loadProject(path, back, back->rootGroup, false, false, false, false, false, true), RUVO_OK);
    }
    ASSERT_EQ(back->rootGroup->children.size(), 3u);
    // Uids survive saving and loading, so the same number finds the matching element in each tree.
    // The save records are compared first, then the outputs generated from them.
    for (unsigned uid : {rect, circle, poly}) {
        entityBase *mine = element(uid);
        entityBase *theirs = back->rootGroup->findByUid(uid, false);
        ASSERT_NE(theirs, nullptr) << uid;
        ASSERT_NE(theirs->library, nullptr) << uid;
        EXPECT_EQ(saved(theirs), saved(mine)) << uid;
        ASSERT_EQ(mine->updateOutput(true, false, false), RUVO_OK);
        ASSERT_EQ(theirs->updateOutput(true, false, false), RUVO_OK);
        ASSERT_EQ(theirs->pointCount, mine->pointCount) << uid;
        for (uint32_t i = 0; i < mine->pointCount; ++i) {
            EXPECT_NEAR(theirs->output[i].x, mine->output[i].x, 1e-9);
            EXPECT_NEAR(theirs->output[i].y, mine->output[i].y, 1e-9);
        }
    }
    // The polygon's outline encloses its triangle's area (600 mm²).
    entityBase *triangle = back->rootGroup->findByUid(poly, false);
    // Shoelace sum over neighbouring points. The corners are (0, 0), (30, 0) and (0, 40) mm; edges
    // that touch the origin add nothing, so only 30 * 40 = 1200 counts, and half of it is 600. The
    // sign depends on the direction of the outline, hence fabs.
    double twiceArea = 0;
    // Written as i + 1 < pointCount because pointCount - 1 would wrap around for an empty output.
    for (uint32_t i = 0; i + 1 < triangle->pointCount; ++i)
        twiceArea +=
            triangle->output[i].x * triangle->output[i + 1].y - triangle->output[i + 1].x * triangle->output[i].y;
    EXPECT_NEAR(std::fabs(twiceArea) / 2, 600.0, 1e-6);
    std::filesystem::remove_all(dir);
}

TEST_F(KeyValueTest, BezierAndSpiralKeys) {
    unsigned bez = 0;
    ASSERT_EQ(skrv_create_element(&bez, "PriBezier", 0, "X", 0, "Y", 0, "X", 5000, "Y", 9000, "X", 10000, "Y", -100,
                                  "Resolution", 20, "Open", 1, nullptr),
              RUVO_OK);
    const bytes before = savedOf(bez);
    // A Bézier record is 28 bytes plus 12 per point. The third point starts at 28 + 24 = 52, which
    // puts its y of -100 at offset 56.
    ASSERT_EQ(before.size(), 28u + 36u);
    EXPECT_EQ(be32(before, 12), 20);
    EXPECT_EQ(be32(before, 16), 1);
    EXPECT_EQ(be32(before, 20), 3);
    EXPECT_EQ(be32(before, 56), -100);
    // Without coordinate keys the points go back unchanged.
    unsigned count = 0;
    // 1000 is what "LineLength" already holds by default, so the complete record can be compared
    // and not just the points.
    EXPECT_EQ(skrv_modify_element(int(bez), &count, "LineLength", 1000, nullptr), RUVO_OK);
    EXPECT_EQ(savedOf(bez), before);

    unsigned spiral = 0;
    ASSERT_EQ(
        skrv_create_element(&spiral, "PriSpiral", 0, "Flags", "inToOut", "Flags", "ccw", "RadiusInner", 1000, "Radius",
                            8000, "Slope", 700, "Smoothing", 3, "DepthGrow", 2, "LineMode", "dotted", nullptr),
        RUVO_OK);
    const bytes r = savedOf(spiral);
    EXPECT_EQ(be32(r, 4), 4);
    // Two "Flags" keys add up, each setting its own bit, which gives 0x3.
    EXPECT_EQ(ruvo_util_get_be32(&r[8]), 0x3u);
    EXPECT_EQ((std::vector<int32_t>{be32(r, 28), be32(r, 32), be32(r, 40), be32(r, 48), be32(r, 52)}),
              (std::vector<int32_t>{1000, 8000, 700, 2, 3}));
}

TEST_F(KeyValueTest, DebugMessagesNameTheKeyAndTheKind) {
    // Records message boxes for the rest of the test, so their number and text can be checked.
    skrvtest::MessageBoxRecorder boxes;
    unsigned uid = 0;
    // Silent without "InitDebugLog".
    EXPECT_EQ(skrv_create_element(&uid, "PriBox", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    ASSERT_EQ(skrv_create_element(&uid, "PriCircle", 0, "LineMode", "wavy", nullptr), RUVO_OK);
    EXPECT_EQ(boxes.count(), 0u);

    engine.debugLog = 1;
    wxString warning;
    // The handler writes to a local variable by reference, so it has to be removed again before
    // the test ends. An unknown key is reported through the relay, while an unknown kind or value
    // opens a message box.
    canvasCommandRelay().setHandler(TOOLBAR_CMD_SHOW_WARNING, [&](commandRelay::command &cmd) {
        warning = cmd.text;
        return RUVO_OK;
    });
    EXPECT_EQ(skrv_create_element(&uid, "PriBox", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "PriCircle", 0, "LineMode", "wavy", nullptr), RUVO_OK);
    EXPECT_EQ(skrv_create_element(&uid, "PriDot", 0, "Radius", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    canvasCommandRelay().setHandler(TOOLBAR_CMD_SHOW_WARNING, nullptr);
    EXPECT_EQ(warning, "Unknown tag \"Radius\" found for element \"PriDot\"");
    const auto calls = boxes.calls();
    // Three calls went wrong but only two boxes are expected, as the third message arrived through
    // the relay handler.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, "Unknown element tag \"PriBox\" found!");
    EXPECT_EQ(calls[0].caption, "Error");
    EXPECT_EQ(calls[1].message, "Unknown value \"wavy\" found for tag \"LineMode\"");
    EXPECT_EQ(calls[1].caption, "Warning");
}

TEST(InterfaceHelpers, GreyBlockBecomesAnImageAndShortBlocksAreRefused) {
    // The last argument gives the block room for 6 bytes, one for each pixel of a 3 x 2 image.
    // Width and height go into the two parameters big-endian, and the pixels follow right after
    // the head.
    ruvoBinHeadSp block(new ruvoBinHeadHolder(1, 0, 0, 6));
    ruvoBinHead *head = block.get()->block;
    ASSERT_NE(head, nullptr);
    ruvo_util_put_be32(&head->param1, 3);
    ruvo_util_put_be32(&head->param2, 2);
    uint8_t *grey = reinterpret_cast<uint8_t *>(head) + RUVO_BIN_HEAD_SIZE;
    for (int i = 0; i < 6; ++i) grey[i] = uint8_t(40 * i);
    wxImage *image = imageFromGreyBlock(block);
    ASSERT_TRUE(image->IsOk());
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    // Pixels lie row by row: (2, 1) is index 1 * 3 + 2 = 5 with the value 200, and (1, 0) is index
    // 1 with 40. The grey value is repeated in each colour channel.
    EXPECT_EQ(image->GetRed(2, 1), 200);
    EXPECT_EQ(image->GetGreen(2, 1), 200);
    EXPECT_EQ(image->GetBlue(1, 0), 40);
    delete image;
    // A header that promises more pixels than the block holds.
    ruvo_util_put_be32(&head->param2, 100000);
    image = imageFromGreyBlock(block);
    EXPECT_FALSE(image->IsOk());
    delete image;
}

TEST(InterfaceHelpers, ParseDoubleAcceptsEitherSeparator) {
    double v = 0;
    EXPECT_TRUE(parseDouble("2.5", &v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(parseDouble("2,5", &v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    // A point and a comma in the same text are refused rather than taken as a thousands separator,
    // and an empty text is not read as zero.
    EXPECT_FALSE(parseDouble("1.234,5", &v));
    EXPECT_FALSE(parseDouble("", &v));
    // The caller's string must keep its comma, so any replacing of the separator may not happen in
    // the argument itself.
    wxString text = "3,25";
    EXPECT_TRUE(parseDouble(text, &v));
    EXPECT_EQ(text, "3,25");
}

// Runs without the fixture, so no engine is set up, and the answer is then 255 instead of a yes or
// no.
TEST(InterfaceHelpers, MarkingFinishedWithoutAMarkingEngine) { EXPECT_EQ(skrv_is_marking_finished(), 255); }

}  // namespace
