// Key/value operations of the elements created under a parent (hatch,
// curve, sine, serial number) and of the legacy custom kind, with the hatch
// plug-in, the stand-ins and a legacy test plug-in loaded from a plug-in
// folder laid out for the test, and no engine thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entityTestEnv.h"
#include "model/files/drvxProject.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// Builds the start that the records here share: "size" zero bytes with version and length as
// big-endian 16-bit values at offsets 0 and 2. The size must be at least 4. Fields that a test
// does not set afterwards stay zero, so a comparison of whole records also checks that the other
// bytes are zero.
bytes header(uint32_t size, uint16_t version, uint16_t length) {
    bytes r(size, 0);
    ruvo_util_put_be16(&r[0], version);
    ruvo_util_put_be16(&r[2], length);
    return r;
}
// The cast keeps the bit pattern of negative values, so -1 is stored as four 0xFF bytes and the
// getter below turns it back into -1. Neither function checks the range: "at" + 4 must not exceed
// the record size.
void be32(bytes &r, uint32_t at, int32_t v) { ruvo_util_put_be32(&r[at], uint32_t(v)); }
int32_t be32(const bytes &r, uint32_t at) { return int32_t(ruvo_util_get_be32(&r[at])); }

// The plug-in folders of the build, and the legacy test plug-in twice: as a
// primary ("tp_legacy_only") and as an additional plug-in ("tp_legacy_add").
fs::path pluginBase() {
    // The folder tree is built by the first call only. Later calls, one in the SetUp of each test
    // and some in the tests themselves, get the same path. The process id in the name keeps test
    // processes that run side by side apart.
    static const fs::path base = [] {
        const fs::path dir = fs::temp_directory_path() / ("skrv_key_value_attached_" + std::to_string(getpid()));
        // Leftovers under the same name must go first, since creating a link or copying a file
        // onto an existing name throws.
        fs::remove_all(dir);
        for (const char *folder : {"priplugins", "addplugins", "postplugins", "inputplugins"}) {
            fs::create_directories(dir / folder);
            const fs::path built = fs::path(STANDIN_LIB_DIR) / folder;
            // A folder the build did not produce stays empty here instead of failing the setup.
            if (!fs::is_directory(built)) continue;
            for (const auto &entry : fs::directory_iterator(built))
                if (entry.path().extension() == ".so")
                    fs::create_symlink(entry.path(), dir / folder / entry.path().filename());
        }
        // The same binary goes into two folders under two names. The folder a file is found in
        // decides the type of the element made from it, which the legacy test relies on.
        const fs::path legacy = fs::path(TEST_PLUGIN_DIR) / "tp_legacy_only.so";
        fs::copy_file(legacy, dir / "priplugins" / "tp_legacy_only.so");
        fs::copy_file(legacy, dir / "addplugins" / "tp_legacy_add.so");
        return dir;
    }();
    return base;
}

class AttachedKindsTest : public entitytest::TreeTest {
  protected:
    // Runs once after the last test of the suite, because all tests share the one folder tree.
    static void TearDownTestSuite() { fs::remove_all(pluginBase()); }
    void SetUp() override {
        // The base class goes first, as the lines below already use its project.
        TreeTest::SetUp();
        engine.showUI = 0;
        // The skrv_ calls in the tests name neither an engine nor a project. These globals point
        // to the ones of the fixture and are cleared again in TearDown, so they do not outlive it.
        engineInitPtr = &engine;
        projectDataPtr = project;
        createElementPluginLists(project, &engine, wxString::FromUTF8(pluginBase().string()));
    }
    void TearDown() override {
        projectDataPtr = nullptr;
        engineInitPtr = nullptr;
        TreeTest::TearDown();  // elements before the libraries that own their instances
        releaseElementPluginLists();
    }

    // Gives null for an unknown uid, so the tests assert on the result before they use it.
    entityBase *element(unsigned uid) { return root()->findByUid(uid, false); }
    // Asks the element's plug-in for its record in the saved, big-endian form. A null element or
    // one without a library gives an empty vector, so check the size before indexing where that
    // can happen.
    static bytes saved(entityBase *e) {
        bytes data;
        if (e && e->library) e->library->getSaveData(e, &data);
        return data;
    }
    bytes savedOf(unsigned uid) { return saved(element(uid)); }

    // A circle of radius r mm around (x, y) mm.
    unsigned circle(double x, double y, double r) {
        // Millimetres become whole micrometres, cut toward zero: circle(2, -3, 10) passes 2000,
        // -3000 and 10000. The check is an EXPECT because a GoogleTest ASSERT cannot be used in a
        // function that returns a value. After a failure the caller goes on with whatever uid the
        // call left.
        unsigned uid = 0;
        EXPECT_EQ(skrv_create_element(&uid, "PriCircle", 0, "X", int(x * 1000), "Y", int(y * 1000), "Radius",
                                      int(r * 1000), "Resolution", 360, nullptr),
                  RUVO_OK);
        return uid;
    }

    // GoogleTest builds a new fixture object for each test, so settings changed here, such as
    // debugLog, do not reach the next test.
    engineInitData engine;
};

TEST_F(AttachedKindsTest, AttachedKindsAreCreatedUnderTheirParentWithTheirDefaults) {
    const unsigned parent = circle(0, 0, 10);
    ASSERT_NE(parent, 0u);
    // Expected default record of a hatch. By the offsets in the key test below, these are a line
    // length of 1000, a distance of 3000, a line count of 100 and a cross angle of -1. The rest
    // after the header is zero.
    bytes hatch = header(96, 10, 96);
    be32(hatch, 16, 1000);
    be32(hatch, 20, 3000);
    be32(hatch, 40, 100);
    be32(hatch, 76, -1);
    // The only default other than zero is the increment of 1 at offset 8. The seed at offset 36 is
    // left at zero here and masked in the loop.
    bytes serial = header(6564, 1, 6564);
    be32(serial, 8, 1);
    struct row {
        const char *kind;
        bytes expected;
        int32_t type;
    };
    const row rows[] = {{"AddHatch", hatch, ENTITY_TYPE_ADDITIONAL},
                        {"PostCurve", header(36, 4, 36), ENTITY_TYPE_POSTPROC},
                        {"PostSine", header(16, 1, 16), ENTITY_TYPE_POSTPROC},
                        {"InSerial", serial, ENTITY_TYPE_INPUT}};
    auto *owner = dynamic_cast<entityPrimary *>(element(parent));
    ASSERT_NE(owner, nullptr);
    // All four kinds go under the same circle, so each one is created while those before it are
    // still attached.
    for (const row &r : rows) {
        unsigned uid = 0;
        ASSERT_EQ(skrv_create_element(&uid, r.kind, int(parent), nullptr), RUVO_OK) << r.kind;
        entityBase *e = element(uid);
        ASSERT_NE(e, nullptr) << r.kind;
        EXPECT_EQ(e->type, r.type) << r.kind;
        EXPECT_EQ(e->parent, owner) << r.kind;
        bytes got = saved(e);
        // The seed of a serial number is the element's own.
        if (r.type == ENTITY_TYPE_INPUT && got.size() == 6564) std::memset(&got[36], 0, 4);
        EXPECT_EQ(got, r.expected) << r.kind;
    }
    // Attached elements do not become children of the root, which still holds just the circle. The
    // hatch, curve and sine share the sub-element group, while the serial number sits apart in
    // inputElement. That is why the group counts 3 and not 4.
    EXPECT_EQ(root()->children.size(), 1u);
    ASSERT_NE(owner->subElements, nullptr);
    EXPECT_EQ(owner->subElements->children.size(), 3u);
    ASSERT_NE(owner->inputElement, nullptr);
    EXPECT_EQ(owner->inputElement->type, ENTITY_TYPE_INPUT);

    // Two serial numbers never share their seed.
    const unsigned other = circle(30, 0, 1);
    // The second serial number needs a circle of its own, because a primary element takes one data
    // input at most. The two records compared below are temporaries that live until the end of the
    // statement, so the pointers into them stay valid during memcmp.
    unsigned second = 0;
    ASSERT_EQ(skrv_create_element(&second, "InSerial", int(other), nullptr), RUVO_OK);
    EXPECT_NE(std::memcmp(&saved(owner->inputElement)[36], &savedOf(second)[36], 4), 0);
}

TEST_F(AttachedKindsTest, KeysOfEachKindLandInTheirFields) {
    // A square parent: rounded outer rings of a fine circle take long to make.
    unsigned parent = 0;
    ASSERT_EQ(skrv_create_element(&parent, "PriRectangle", 0, "X", 0, "Y", 0, "X", 2000, "Y", 2000, nullptr), RUVO_OK);
    // One expected value in the saved record. Values of 1 and 2 bytes are read back unsigned, so a
    // negative value can only be expected with a width of 4.
    struct field {
        uint32_t offset;
        int width;  // 1, 2 or 4 bytes, big-endian
        int32_t value;
    };
    struct row {
        const char *kind;
        // The key lists mix integers and texts in one variadic call, which a table of values
        // cannot supply. Each row therefore carries its own call.
        std::function<int(unsigned *)> create;
        std::vector<field> fields;
    };
    const int p = int(parent);
    const std::vector<row> rows = {
        {"AddHatch",
         [&](unsigned *uid) {
             // Text values are stored as numbers: "dotpairs" as 7 at offset 4 and "outerround" as
             // 6 at offset 8. The kind's own name at the end is accepted as a key and takes a
             // value like the others; no field is expected from it.
             return skrv_create_element(uid, "AddHatch", p, "LineMode", "dotpairs", "Style", "outerround",
                                        "CompensationMode", 3, "LineLength", 1100, "Distance", 250, "Angle", 45000,
                                        "Offset", 12, "Compensation", -40, "AngleOffset", 1000, "LinesCnt", 7,
                                        "InterleaveSize", 2, "BorderHatch", 33, "HatchRepeat", 261, "DotOffset", 9,
                                        "CrossAngle", 90000, "AddHatch", 1, nullptr);
         },
         {{4, 4, 7},
          {8, 4, 6},
          {12, 4, 3},
          {16, 4, 1100},
          {20, 4, 250},
          {24, 4, 45000},
          {28, 4, 12},
          {32, 4, -40},
          {36, 4, 1000},
          {40, 4, 7},
          {44, 4, 2},
          {48, 4, 33},
          {52, 1, 5},  // the low 8 bits of 261
          {56, 4, 9},
          {76, 4, 90000}}},
        {"PostCurve",
         [&](unsigned *uid) {
             // "Flags" adds bits and "ResetFlags" takes them away: keepElem and keepOrient are
             // set, then keepElem is cleared, which leaves 0x2. The unknown axis "W" comes last to
             // show that it does not disturb the 1 stored for "X".
             return skrv_create_element(uid, "PostCurve", p, "Axis", "X", "AngleOffset", -500, "Flags", "keepElem",
                                        "Flags", "keepOrient", "ResetFlags", "keepElem", "Radius", 25000, "Axis", "W",
                                        nullptr);
         },
         {{5, 1, 1}, {12, 4, -500}, {16, 4, 0x2}, {32, 4, 25000}}},
        {"PostSine",
         [&](unsigned *uid) {
             // The offset field has 16 bits, so 0x12345 is cut to 0x2345. "z to x" is stored as 5,
             // and the unknown "sideways" after it leaves that 5 alone.
             return skrv_create_element(uid, "PostSine", p, "Wavelength", 4000, "Amplitude", 700, "Offset", 0x12345,
                                        "Direction", "z to x", "Direction", "sideways", nullptr);
         },
         {{4, 4, 4000}, {8, 4, 700}, {12, 2, 0x2345}, {14, 1, 5}}},
        {"InSerial",
         [&](unsigned *uid) {
             // resetAtValue is set and cleared again and "often" is unknown, so only the 0x10 of
             // resetAtTime remains. The minimum of digits is one byte wide, which turns 0x106 into
             // 6.
             return skrv_create_element(uid, "InSerial", p, "Startvalue", 100, "Incvalue", 5, "Beatcount", 3,
                                        "Beatoffset", 1, "Resetvalue", 900, "Resettime", 3600, "Flags", "resetAtTime",
                                        "Flags", "resetAtValue", "ResetFlags", "resetAtValue", "Timeoffset", 60,
                                        "Mindigits", 0x106, "Numbase", 16, "Flags", "often", nullptr);
         },
         {{4, 4, 100},
          {8, 4, 5},
          {12, 4, 3},
          {16, 4, 1},
          {20, 4, 900},
          {24, 4, 3600},
          {28, 4, 0x10},
          {32, 4, 60},
          {44, 1, 6},
          {45, 1, 16}}},
    };
    for (const row &r : rows) {
        unsigned uid = 0;
        // Unknown text values only warn: the call succeeds.
        ASSERT_EQ(r.create(&uid), RUVO_OK) << r.kind;
        const bytes got = savedOf(uid);
        for (const field &f : r.fields) {
            // Stops the test before a read past the end if a record comes back shorter than the
            // row expects.
            ASSERT_LE(f.offset + f.width, got.size()) << r.kind;
            const int32_t value = f.width == 1   ? got[f.offset]
                                  : f.width == 2 ? ruvo_util_get_be16(&got[f.offset])
                                                 : be32(got, f.offset);
            EXPECT_EQ(value, f.value) << r.kind << " at " << f.offset;
        }
    }
}

TEST_F(AttachedKindsTest, AHatchOnACircleFillsItAndReadsItsKeysBack) {
    // A centre away from the origin shows that the fill follows the circle's position. The same
    // centre returns in the distance check below as x - 2 and y + 3.
    const unsigned parent = circle(2, -3, 10);
    unsigned hatch = 0;
    // Lines 1 mm apart along X, nothing else.
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(parent), "Distance", 1000, "Angle", 90000, "LinesCnt", 1,
                                  "Style", "fwd", nullptr),
              RUVO_OK);
    // This pointer is used up to the end of the test, so it also relies on a modify changing the
    // element in place instead of replacing it.
    entityBase *e = element(hatch);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    ASSERT_GT(e->pointCount, 0u);
    // Every hatch point lies in the circle; the lines are 1 mm apart, so a
    // 20 mm circle holds about 20 of them.
    std::map<long, int> rows;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        const drvx_point &q = e->output[i];
        // (points are kept to 1/10000 mm)
        EXPECT_LE(std::hypot(q.x - 2.0, q.y + 3.0), 10.0 + 2e-4) << i;
        // Groups the points by their y in whole micrometres, so the end points of one line land in
        // one row: y = -3 mm gives the key -3000.
        rows[std::lround(q.y * 1000)]++;
    }
    EXPECT_GE(rows.size(), 18u);
    EXPECT_LE(rows.size(), 21u);
    // The map is sorted, so neighbouring entries are neighbouring lines. Calling std::next on
    // begin() needs at least one row, which the pointCount check above ensures.
    for (auto it = rows.begin(); std::next(it) != rows.end(); ++it)
        EXPECT_NEAR((std::next(it)->first - it->first) / 1000.0, 1.0, 1e-3);

    // The start values differ from the results expected below, so an output that the call does not
    // write shows up as a failure.
    int count = 9, distance = 0, angle = 0, lines = 0, repeat = -1, length = 0;
    char lineMode[128] = "x", style[128] = "x";
    // The tag "AddHatch" takes a value slot in a get too, filled here with a plain 0. The other
    // keys are followed by a pointer to int or to a text buffer.
    ASSERT_EQ(skrv_get_element_value(int(hatch), &count, "Distance", &distance, "AddHatch", 0, "Angle", &angle,
                                     "LinesCnt", &lines, "LineMode", lineMode, "Style", style, "HatchRepeat", &repeat,
                                     "RawStructLen", &length, nullptr),
              RUVO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(distance, 1000);
    EXPECT_EQ(angle, 90000);
    EXPECT_EQ(lines, 1);
    // The line mode was not among the keys at creation. Its default of 0 reads back as
    // "continuous".
    EXPECT_STREQ(lineMode, "continuous");
    EXPECT_STREQ(style, "fwd");
    EXPECT_EQ(repeat, 0);
    EXPECT_EQ(length, 96);

    // Twice the distance: half the lines, made again by the plug-in.
    unsigned modifyCount = 5;
    ASSERT_EQ(skrv_modify_element(int(hatch), &modifyCount, "Distance", 2000, nullptr), RUVO_OK);
    EXPECT_EQ(modifyCount, 0u);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    std::map<long, int> wider;
    for (uint32_t i = 0; i < e->pointCount; ++i) wider[std::lround(e->output[i].y * 1000)]++;
    EXPECT_GE(wider.size(), 9u);
    EXPECT_LE(wider.size(), 11u);

    // Moving the circle moves the fill after the next regeneration.
    ASSERT_EQ(skrv_modify_element(int(parent), &modifyCount, "X", 40000, nullptr), RUVO_OK);
    entityBase *c = element(parent);
    // The order matters: the circle's output is made first, then the plug-in recalculates the
    // hatch, then the hatch output is fetched. Only X was modified, so the centre to expect is
    // (40, -3).
    ASSERT_EQ(c->updateOutput(true, false, false), RUVO_OK);
    ASSERT_NE(e->library, nullptr);
    ASSERT_EQ(e->library->recalculate(e, 0), RUVO_OK);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    ASSERT_GT(e->pointCount, 0u);
    for (uint32_t i = 0; i < e->pointCount; ++i)
        EXPECT_LE(std::hypot(e->output[i].x - 40.0, e->output[i].y + 3.0), 10.0 + 2e-4) << i;

    // A key the hatch does not know ends the get after the earlier outputs.
    distance = 0;
    EXPECT_EQ(skrv_get_element_value(int(hatch), &count, "Distance", &distance, "Colour", &angle, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(distance, 2000);
    // The parent circle reads back its own keys only.
    EXPECT_EQ(skrv_get_element_value(int(parent), &count, "Radius", &angle, "Distance", &distance, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(angle, 10000);
}

// A record read as "RawStruct" and passed back unchanged reaches the plug-in
// as it was: getting and setting convert the same fields the same way.
TEST_F(AttachedKindsTest, HatchRawStructRoundTripsInHostOrder) {
    const unsigned parent = circle(0, 0, 5);
    unsigned hatch = 0;
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(parent), "Distance", 500, nullptr), RUVO_OK);

    // A host-order record with a distinct value in every field the plug-in keeps.
    uint8_t host[96] = {};
    const uint16_t version = 10, length = 96;
    std::memcpy(host, &version, 2);
    std::memcpy(host + 2, &length, 2);
    // Pairs of byte offset and value. Offsets 60 and 68, like the single bytes 53, 64 and 65
    // below, are not covered by the key test, so this is where their way through the record is
    // checked.
    const std::vector<std::pair<uint32_t, int32_t>> words = {
        {4, 2},    {8, 3},  {12, 0x8}, {16, 1200}, {20, 700}, {24, 30000}, {28, 40}, {32, -50},
        {36, 500}, {40, 3}, {44, 2},   {48, 60},   {56, 70},  {60, 15000}, {68, 80}, {76, 45000}};
    for (const auto &w : words) std::memcpy(host + w.first, &w.second, 4);
    host[52] = 4;  // repeat
    host[53] = 0x8;
    host[64] = 3;
    host[65] = 1;

    unsigned count = 0;
    // The length must come before the record in the key list. The opposite order is refused at the
    // end of this test.
    ASSERT_EQ(skrv_modify_element(int(hatch), &count, "RawStructLen", 96, "RawStruct", host, nullptr), RUVO_OK);
    const bytes net = savedOf(hatch);
    ASSERT_EQ(net.size(), 96u);
    // The saved record is big-endian. Equal values here mean that the plug-in turned the
    // host-order words around on the way in.
    for (const auto &w : words) EXPECT_EQ(be32(net, w.first), w.second) << w.first;
    EXPECT_EQ(net[52], 4);
    EXPECT_EQ(net[64], 3);

    uint8_t back[96];
    // The fill pattern makes any byte that the get leaves out differ from the zeros or values in
    // "host".
    std::memset(back, 0xEE, sizeof back);
    int getCount = 0;
    ASSERT_EQ(skrv_get_element_value(int(hatch), &getCount, "RawStruct", back, nullptr), RUVO_OK);
    EXPECT_EQ(std::memcmp(back, host, 96), 0);
    ASSERT_EQ(skrv_modify_element(int(hatch), &count, "RawStructLen", 96, "RawStruct", back, nullptr), RUVO_OK);
    EXPECT_EQ(savedOf(hatch), net);

    // A stored line mode the keys have no text for cannot be read as text.
    int32_t unnamed = 12;
    // The raw record bypasses the text keys, so it can store a number that none of the texts
    // stands for.
    std::memcpy(back + 4, &unnamed, 4);
    ASSERT_EQ(skrv_modify_element(int(hatch), &count, "RawStructLen", 96, "RawStruct", back, nullptr), RUVO_OK);
    char text[128] = "kept";
    int style = -1;
    ASSERT_EQ(be32(savedOf(hatch), 4), 12);
    // Both keys write to the same buffer. "Style" fills it first with the text for the stored 3;
    // if "LineMode" wrote anything before failing, that text would be lost.
    EXPECT_EQ(skrv_get_element_value(int(hatch), &getCount, "Style", text, "LineMode", text, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_STREQ(text, "zigzag");  // the key before it was answered
    // The first nullptr is the output for "RawStruct", the second one ends the list. "style"
    // merely serves as an int to receive the distance.
    EXPECT_EQ(skrv_get_element_value(int(hatch), &getCount, "Distance", &style, "RawStruct", nullptr, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(style, 700);  // a null output ends the call, the earlier ones are written
    // Puts line mode 2 back in place of 12, so the record equals "net" again for the last check.
    ASSERT_EQ(skrv_modify_element(int(hatch), &count, "RawStructLen", 96, "RawStruct", host, nullptr), RUVO_OK);

    // A wrong length, or a record without one, changes nothing.
    host[16] ^= 1;
    EXPECT_EQ(skrv_modify_element(int(hatch), &count, "RawStructLen", 95, "RawStruct", host, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_modify_element(int(hatch), &count, "RawStruct", host, "RawStructLen", 96, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(savedOf(hatch), net);
}

TEST_F(AttachedKindsTest, ParentsMustFitTheKindAndFailuresCreateNothing) {
    const unsigned parent = circle(0, 0, 5);
    // Starts at a value other than zero to show that a failed create sets the uid to 0.
    unsigned uid = 77;
    EXPECT_EQ(skrv_create_element(&uid, "AddHatch", int(parent) + 1000, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(uid, 0u);
    EXPECT_EQ(skrv_create_element(&uid, "PostSine", int(parent), "Bogus", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    // The parent is valid but the key is not. The failed create leaves neither the element nor an
    // empty sub-element group behind.
    EXPECT_EQ(element(parent)->getSubElements(), nullptr);

    unsigned hatch = 0, serial = 0;
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(parent), nullptr), RUVO_OK);
    // With "InitDebugLog" the refusal is explained.
    {
        skrvtest::MessageBoxRecorder boxes;
        // Switched on for this one call only, so exactly one message box is expected.
        engine.debugLog = 1;
        EXPECT_EQ(skrv_create_element(&uid, "PostCurve", 999999, nullptr), RUVO_ERROR_INVALID_INPUT);
        engine.debugLog = 0;
        const auto calls = boxes.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].message, "Could not find parent element with UID 999999");
        EXPECT_EQ(calls[0].caption, "Error");
    }
    // A hatch is no parent; a primary element has one data input at most.
    EXPECT_EQ(skrv_create_element(&uid, "PostCurve", int(hatch), nullptr), RUVO_ERROR_INVALID_INPUT);
    ASSERT_EQ(skrv_create_element(&serial, "InSerial", int(parent), nullptr), RUVO_OK);
    EXPECT_EQ(skrv_create_element(&uid, "InSerial", int(parent), nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "InSerial", int(hatch), nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(uid, 0u);
    // Only the hatch counts: the serial number is held separately, and the refused calls added
    // nothing.
    EXPECT_EQ(element(parent)->getSubElements()->children.size(), 1u);

    // A group may carry an attached element.
    entityGroup *group = new entityGroup(&engine, project, root(), true);
    root()->addChild(group, nullptr, false, false);
    ASSERT_EQ(skrv_create_element(&uid, "PostCurve", int(group->uid), nullptr), RUVO_OK);
    EXPECT_EQ(element(uid)->parent, group);
    // A group accepts a post-processing element but no data input.
    EXPECT_EQ(skrv_create_element(&uid, "InSerial", int(group->uid), nullptr), RUVO_ERROR_INVALID_INPUT);

    // Modify: an unknown key leaves the record as it was.
    const bytes before = savedOf(serial);
    unsigned count = 0;
    // "Startvalue" is valid and comes first, yet it is not stored either. A modify takes all its
    // keys or none, unlike a get, which keeps the outputs written before the failing key.
    EXPECT_EQ(skrv_modify_element(int(serial), &count, "Startvalue", 5, "Radius", 1, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(savedOf(serial), before);
}

TEST_F(AttachedKindsTest, SerialNumberTextsKeepTheirTerminatorAndFeedACounter) {
    const unsigned parent = circle(0, 0, 5);
    unsigned serial = 0;
    // 150 characters of UTF-8 (two bytes each): the field keeps 127 and a zero.
    std::string longText;
    // The two bytes encode U+00E4, so the text is 300 bytes long but 150 characters. The record
    // stores one 32-bit code per character from offset 316. The last of the 128 slots is at 316 +
    // 4 * 127 = 824 and holds the zero.
    for (int i = 0; i < 150; ++i) longText += "\xC3\xA4";
    ASSERT_EQ(skrv_create_element(&serial, "InSerial", int(parent), "UTF8Text", longText.c_str(), "Startvalue", 7,
                                  "Incvalue", 3, "Mindigits", 4, nullptr),
              RUVO_OK);
    bytes r = savedOf(serial);
    ASSERT_EQ(r.size(), 6564u);
    for (int i = 0; i < 127; ++i) ASSERT_EQ(ruvo_util_get_be32(&r[316 + 4 * i]), 0xE4u) << i;
    EXPECT_EQ(ruvo_util_get_be32(&r[316 + 4 * 127]), 0u);

    // An 8-bit text is read no further than 200 characters, terminated or not
    // (the buffer is exactly that long).
    std::unique_ptr<char[]> unterminated(new char[200]);
    std::memset(unterminated.get(), 'A', 200);
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(serial), &count, "Text", unterminated.get(), nullptr), RUVO_OK);
    r = savedOf(serial);
    EXPECT_EQ(ruvo_util_get_be32(&r[316]), uint32_t('A'));
    EXPECT_EQ(ruvo_util_get_be32(&r[316 + 4 * 126]), uint32_t('A'));
    EXPECT_EQ(ruvo_util_get_be32(&r[316 + 4 * 127]), 0u);
    // UTF-16BE, shorter: the rest of the field is cleared.
    const uint8_t wide[] = {0, 'S', 0, 'N', 0x20, 0xAC, 0, 0};
    ASSERT_EQ(skrv_modify_element(int(serial), &count, "WText", wide, nullptr), RUVO_OK);
    r = savedOf(serial);
    EXPECT_EQ(ruvo_util_get_be32(&r[316]), uint32_t('S'));
    EXPECT_EQ(ruvo_util_get_be32(&r[324]), 0x20ACu);
    EXPECT_EQ(ruvo_util_get_be32(&r[328]), 0u);
    EXPECT_EQ(ruvo_util_get_be32(&r[316 + 4 * 126]), 0u);
    EXPECT_EQ(be32(r, 4), 7);  // a modify keeps the other fields

    // The stand-in counts from the start value.
    entityBase *input = element(serial);
    ASSERT_TRUE(input->library->hasGetCharOutput());
    wxString text;
    // Each call returns the current number and then steps on. The start value 7 padded to 4 digits
    // gives "0007", and with the increment of 3 the next call gives "0010".
    ASSERT_EQ(input->library->getCharOutput(input, &text), RUVO_OK);
    EXPECT_EQ(text, "0007");
    ASSERT_EQ(input->library->getCharOutput(input, &text), RUVO_OK);
    EXPECT_EQ(text, "0010");
}

TEST_F(AttachedKindsTest, PostProcessingToolsKeepTheirRecordsAndTheGeometry) {
    const unsigned parent = circle(0, 0, 5);
    entityBase *c = element(parent);
    ASSERT_EQ(c->updateOutput(true, false, false), RUVO_OK);
    // A copy is needed because the circle's output is made again further down.
    const std::vector<drvx_point> outline(c->output, c->output + c->pointCount);
    unsigned curve = 0, sine = 0;
    ASSERT_EQ(skrv_create_element(&curve, "PostCurve", int(parent), "Radius", 3000, nullptr), RUVO_OK);
    ASSERT_EQ(skrv_create_element(&sine, "PostSine", int(parent), "Amplitude", 200, nullptr), RUVO_OK);
    EXPECT_EQ(c->outputValid, 0);  // the parent's output is made again
    unsigned count = 0;
    // The modify names one key only. The amplitude given at creation must survive it, as the
    // radius of the curve must survive the change of its flags below.
    ASSERT_EQ(skrv_modify_element(int(sine), &count, "Direction", "x to z", nullptr), RUVO_OK);
    EXPECT_EQ(savedOf(sine)[14], 4);
    EXPECT_EQ(be32(savedOf(sine), 8), 200);
    ASSERT_EQ(skrv_modify_element(int(curve), &count, "Flags", "keepOrient", nullptr), RUVO_OK);
    EXPECT_EQ(be32(savedOf(curve), 16), 2);
    EXPECT_EQ(be32(savedOf(curve), 32), 3000);
    ASSERT_EQ(c->updateOutput(true, false, false), RUVO_OK);
    // Must hold before the loop, which uses the same index for both outlines.
    ASSERT_EQ(c->pointCount, outline.size());
    for (uint32_t i = 0; i < c->pointCount; ++i) {
        EXPECT_DOUBLE_EQ(c->output[i].x, outline[i].x);
        EXPECT_DOUBLE_EQ(c->output[i].y, outline[i].y);
    }
}

TEST_F(AttachedKindsTest, LegacyPluginElementsPassTheirRecordsWhole) {
    // Legacy test record: u16 1, u16 16, i32 side, x, y (µm) of a square.
    bytes square = header(16, 1, 16);
    be32(square, 4, 4000);
    be32(square, 8, -1000);
    be32(square, 12, 2000);
    unsigned uid = 0;
    // The file comes before the record, since a record without a library is refused. The tag
    // "SkpqCust" stands alone without a value, unlike "AddHatch" in the hatch tests. The
    // big-endian record is handed over as it is, with no conversion from host order.
    ASSERT_EQ(skrv_create_element(&uid, "SkpqCust", 0, "SkpqFile", "priplugins/tp_legacy_only.so", "SkpqCust",
                                  "RawStructLen", 16, "RawStruct", square.data(), nullptr),
              RUVO_OK);
    entityBase *e = element(uid);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parent, root());
    ASSERT_NE(e->library, nullptr);
    EXPECT_TRUE(e->library->isLegacyPlugin());
    EXPECT_EQ(saved(e), square);

    int count = 3, length = 0;
    bytes back(16, 0xAA);
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "SkpqCust", "RawStructLen", &length, "RawStruct", back.data(),
                                     nullptr),
              RUVO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(back, square);
    char file[128] = "unchanged";
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "SkpqFile", file, nullptr), RUVO_OK);
    // Only the file name comes back, without the folder given at creation.
    EXPECT_STREQ(file, "tp_legacy_only.so");
    // The fields of a legacy record have no keys of their own; they are reached only through the
    // whole record.
    EXPECT_EQ(skrv_get_element_value(int(uid), &count, "Side", &length, nullptr), RUVO_ERROR_INVALID_INPUT);

    // Modify: the tag takes one slot; the record goes whole to the plug-in.
    be32(square, 4, 6000);
    unsigned modifyCount = 0;
    ASSERT_EQ(skrv_modify_element(int(uid), &modifyCount, "SkpqCust", "RawStruct", square.data(), nullptr), RUVO_OK);
    EXPECT_EQ(saved(e), square);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    double minX = 1e9, maxX = -1e9;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        minX = std::min(minX, e->output[i].x);
        maxX = std::max(maxX, e->output[i].x);
    }
    EXPECT_NEAR(maxX - minX, 6.0, 1e-6);
    // Without a record the element's own goes back unchanged.
    EXPECT_EQ(skrv_modify_element(int(uid), &modifyCount, nullptr), RUVO_OK);
    EXPECT_EQ(saved(e), square);
    // The library of an element is fixed at creation: even naming the same file again is refused.
    // So is a length other than the record's 16 bytes.
    EXPECT_EQ(skrv_modify_element(int(uid), &modifyCount, "SkpqFile", "tp_legacy_only.so", nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_modify_element(int(uid), &modifyCount, "RawStructLen", 12, nullptr), RUVO_ERROR_INVALID_INPUT);

    // A file of the additional folder makes an additional element of the parent.
    const unsigned parent = circle(0, 0, 5);
    unsigned added = 0;
    // The name is given without a folder this time, and the element still becomes an additional
    // one, because the file lies in addplugins.
    ASSERT_EQ(skrv_create_element(&added, "SkpqCust", int(parent), "SkpqFile", "tp_legacy_add.so", "RawStruct",
                                  square.data(), nullptr),
              RUVO_OK);
    entityBase *a = element(added);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, ENTITY_TYPE_ADDITIONAL);
    EXPECT_EQ(a->parent, element(parent));
    EXPECT_EQ(saved(a), square);

    // Unknown, empty or missing files; a record before its library.
    EXPECT_EQ(skrv_create_element(&added, "SkpqCust", 0, "SkpqFile", "nowhere.so", nullptr),
              RUVO_ERROR_MISSING_LIBRARY);
    EXPECT_EQ(skrv_create_element(&added, "SkpqCust", 0, "SkpqFile", "", nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&added, "SkpqCust", 0, "RawStruct", square.data(), nullptr),
              RUVO_ERROR_MISSING_LIBRARY);
    // The name without its extension is found too: the error is about the wrong length 15, not
    // about a missing library.
    EXPECT_EQ(skrv_create_element(&added, "SkpqCust", 0, "SkpqFile", "tp_legacy_only", "RawStructLen", 15, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    // The two are the first legacy element and the circle. The additional element hangs below the
    // circle, and the failed calls left nothing in the tree.
    EXPECT_EQ(root()->children.size(), 2u);
}

// What keys attached to a circle comes back from the saved project in its place.
TEST_F(AttachedKindsTest, AttachedElementsComeBackFromTheSavedProject) {
    const unsigned parent = circle(0, 0, 4);
    unsigned hatch = 0, curve = 0, serial = 0;
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(parent), "Distance", 800, "Angle", 30000, nullptr), RUVO_OK);
    ASSERT_EQ(skrv_create_element(&curve, "PostCurve", int(parent), "Radius", 12000, "Axis", "Y", nullptr), RUVO_OK);
    ASSERT_EQ(skrv_create_element(&serial, "InSerial", int(parent), "Text", "SN", "Startvalue", 40, nullptr), RUVO_OK);

    // Placed in the plug-in folder tree, so it is removed together with it after the last test.
    const fs::path file = pluginBase() / "attached.skrv";
    {
        // The inner scope ends the writer before the reader below opens the same file.
        drvxProject writer(&engine);
        ASSERT_EQ(writer.saveProject(wxString::FromUTF8(file.string()), project, PROJECT_SAVE_ALL), RUVO_OK);
    }
    // A project of its own keeps the loaded elements apart from the originals. Both trees use the
    // same uids, so each lookup has to start from the root of the right project.
    projectData *back = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, back), RUVO_OK);
    resetProjectData(back, false, nullptr);
    {
        drvxProject reader(&engine);
        ASSERT_EQ(reader.loadProject(wxString::FromUTF8(file.string()), back, back->rootGroup, false, false, false,
                                     false, false, true),
                  RUVO_OK);
    }
    for (unsigned uid : {hatch, curve, serial}) {
        entityBase *theirs = back->rootGroup->findByUid(uid, false);
        ASSERT_NE(theirs, nullptr) << uid;
        EXPECT_EQ(theirs->type, element(uid)->type) << uid;
        ASSERT_NE(theirs->parent, nullptr) << uid;
        EXPECT_EQ(theirs->parent->uid, parent) << uid;
        // Compares whole records, including the seed of the serial number, which therefore has to
        // be restored from the file and not drawn anew.
        EXPECT_EQ(saved(theirs), savedOf(uid)) << uid;
    }
    // The second project has to go before TearDown releases the plug-in libraries, since its
    // elements use them as well.
    releaseProjectData(back);
    freeProjectData(back);
}

}  // namespace
