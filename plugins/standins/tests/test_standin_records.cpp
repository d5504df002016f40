// Every stand-in: what it reports about itself, its record's defaults, the
// round trip of a record through loading and saving, and the refusal of
// short and hostile records.
#include <gtest/gtest.h>

#include "ruvo_error.h"
#include "standin_harness.h"

namespace {

struct kindCase {
    const char *library;
    uint32_t commandId;
    uint16_t version;
    uint32_t size;   // record size; header size of the variable records
    bool command;    // a command element (no geometry)
    uint32_t probe;  // a 32-bit field that the round trip changes
    int32_t probeValue;
};

const kindCase kKinds[] = {
    {"pexo_pri_line", 11009, 1, 40, false, 24, 7000},
    {"pexo_pri_rectangle", 11012, 1, 52, false, 28, -3000},
    {"pexo_pri_triangle", 11017, 1, 48, false, 40, 2500},
    {"pexo_pri_polygon", 11011, 1, 24, false, 8, 500},
    {"pexo_pri_bezier", 11002, 1, 28, false, 12, 16},
    {"pexo_pri_circle", 11003, 2, 56, false, 28, 5000},
    {"pexo_pri_spiral", 11014, 3, 60, false, 32, 20000},
    {"pexo_pri_dot", 11005, 1, 24, false, 12, -1500},
    {"pexo_pri_text", 11016, 7, 1376, false, 536, 8000000},
    {"pexo_pri_barcode", 11001, 4, 13388, false, 20, 12000},
    {"pexo_pri_delay", 11004, 2, 16, true, 4, 25},
    {"pexo_pri_exttrigger", 11006, 1, 12, true, 8, 1234},
    {"pexo_pri_laseroutput", 11008, 7, 484, true, 48, 300},
    {"pexo_pri_laserinput", 11007, 4, 956, true, 52, 0x5A5A},
    {"pexo_pri_motion", 11010, 2, 48, true, 12, -25000},
    {"pexo_pri_serialport", 11013, 1, 2140, true, 1132, 0},
    // The attached elements live in folders of their own.
    {"../postplugins/pexo_post_curve", 11018, 4, 36, false, 32, 25000},
    {"../postplugins/pexo_post_sine", 11019, 1, 16, false, 8, 700},
    {"../inputplugins/pexo_input_serialnum", 11020, 1, 6564, false, 4, 123},
};

class StandinRecords : public ::testing::TestWithParam<kindCase> {};

TEST_P(StandinRecords, DescribesItselfAndHasTheEntriesTheHostRequires) {
    const kindCase &k = GetParam();
    standinPlugin p(k.library);
    ASSERT_TRUE(p.loaded()) << ruvo_dlib_last_error();
    ASSERT_TRUE(p.getUiParameters && p.createInstance && p.deleteInstance && p.select && p.getSaveData);
    ASSERT_TRUE(p.setParameters && p.setLoadedData);
    pluginUiParameters ui;
    EXPECT_EQ(p.getUiParameters(&ui, 1), RUVO_OK);
    EXPECT_FALSE(ui.name.empty());
    EXPECT_EQ(ui.commandId, k.commandId);
    EXPECT_EQ((ui.capabilities1 & PLUGIN_CAP1_COMMAND_ELEMENT) != 0, k.command);
    EXPECT_EQ(p.getUiParameters(nullptr, 1), RUVO_ERROR_INVALID_INPUT);
    // Only the kinds that wait for inputs have the input entry: the
    // marking run would otherwise wait for them.
    EXPECT_EQ(p.checkInputValue != nullptr, std::string(k.library) == "pexo_pri_laserinput");
}

TEST_P(StandinRecords, NewElementSavesItsDefaultRecordAndNoElementGivesOnlyTheLength) {
    const kindCase &k = GetParam();
    standinPlugin p(k.library);
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    ASSERT_EQ(e.created(), RUVO_OK);
    const std::vector<uint8_t> saved = e.saved();
    ASSERT_EQ(saved.size(), k.size);
    EXPECT_EQ(ruvo_util_get_be16(&saved[0]), k.version);
    EXPECT_EQ(ruvo_util_get_be16(&saved[2]), k.size);
    uint32_t length = 0;
    EXPECT_EQ(p.getSaveData(nullptr, &length), nullptr);
    EXPECT_EQ(length, k.size);
    // A second instance on the same element is refused rather than leaked.
    EXPECT_EQ(p.createInstance(e.handle(), nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_P(StandinRecords, RecordRoundTripsThroughBothLoadEntries) {
    const kindCase &k = GetParam();
    standinPlugin p(k.library);
    ASSERT_TRUE(p.loaded());
    boundElement a(p), b(p);
    std::vector<uint8_t> record = a.saved();
    putBe32(record, k.probe, k.probeValue);
    ASSERT_EQ(a.load(record), RUVO_OK) << k.library;
    EXPECT_EQ(a.saved(), record);
    ASSERT_EQ(b.loadParameters(a.saved()), RUVO_OK);
    EXPECT_EQ(b.saved(), record);
    if (!k.command) {
        ASSERT_TRUE(p.recalculate);
        EXPECT_EQ(p.recalculate(b.handle(), 0), RUVO_OK);
    }
}

TEST_P(StandinRecords, ShortAndHostileRecordsAreRefusedAndChangeNothing) {
    const kindCase &k = GetParam();
    standinPlugin p(k.library);
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    const std::vector<uint8_t> good = e.saved();
    const uint32_t pointsBefore = e.count();

    std::vector<std::vector<uint8_t>> hostile;
    hostile.push_back({});
    hostile.push_back({0, uint8_t(k.version)});
    hostile.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 3));
    hostile.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));  // one byte short
    std::vector<uint8_t> r = good;
    putBe16(r, 0, 0);  // version 0
    hostile.push_back(r);
    r = good;
    putBe16(r, 0, uint16_t(k.version + 1));  // a layout newer than the plug-in's
    hostile.push_back(r);
    r = good;
    putBe16(r, 2, uint16_t(k.size + 12));  // claims more than is there
    hostile.push_back(r);
    r = good;
    putBe16(r, 2, 0xFFFF);
    hostile.push_back(r);
    for (const std::vector<uint8_t> &bad : hostile) {
        const int rc = e.load(bad);
        EXPECT_NE(rc, RUVO_OK) << k.library << " accepted " << bad.size() << " bytes";
        EXPECT_EQ(e.saved(), good);
        EXPECT_EQ(e.count(), pointsBefore);
    }
    EXPECT_EQ(p.setLoadedData(e.handle(), 100, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(p.setLoadedData(nullptr, uint32_t(good.size()), good.data()), RUVO_ERROR_INVALID_INPUT);
    // Trailing bytes behind a complete record are not part of it.
    std::vector<uint8_t> longer = good;
    longer.resize(good.size() + 40, 0xEE);
    EXPECT_EQ(e.load(longer), RUVO_OK);
    EXPECT_EQ(e.saved(), good);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StandinRecords, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<kindCase> &info) {
                             std::string name(info.param.library);
                             name = name.substr(name.rfind('/') + 1);
                             return name.substr(name.compare(0, 9, "pexo_pri_") == 0 ? 9 : 5);
                         });

// Values outside what a kind can draw or do are refused with 27.
TEST(StandinRecordValues, OutOfRangeFieldsAreRefused) {
    struct valueCase {
        const char *library;
        uint32_t offset;
        int32_t value;
    };
    const valueCase cases[] = {
        {"pexo_pri_line", 4, 5},                         // no line mode 5
        {"pexo_pri_line", 8, -1},                        // negative line length
        {"pexo_pri_line", 12, 2000000000},               // beyond +-200 m
        {"pexo_pri_circle", 28, -5},                     // negative radius
        {"pexo_pri_circle", 40, 2000000},                // absurd resolution
        {"pexo_pri_circle", 4, 6},                       // no arc line mode 6
        {"pexo_pri_spiral", 40, 0},                      // no slope
        {"pexo_pri_spiral", 44, 100001},                 // absurd resolution
        {"pexo_pri_spiral", 28, 30000},                  // inner radius beyond the outer
        {"pexo_pri_dot", 4, 2},                          // no dot mode 2
        {"pexo_pri_text", 536, -1},                      // negative height
        {"pexo_pri_barcode", 4, 0x7FFF0000},             // symbology 0x7FFF is not one
        {"pexo_pri_delay", 4, -1},                       // negative delay
        {"pexo_pri_delay", 4, 3600001},                  // longer than an hour
        {"pexo_pri_motion", 8, 3},                       // no output 3
        {"pexo_pri_motion", 24, -1},                     // negative speed
        {"../postplugins/pexo_post_curve", 4, 0x30000},  // no bending axis 3 (the byte at 5)
        {"../postplugins/pexo_post_sine", 12, 0x600},    // no direction 6 (the byte at 14)
    };
    for (const valueCase &c : cases) {
        standinPlugin p(c.library);
        ASSERT_TRUE(p.loaded());
        boundElement e(p);
        std::vector<uint8_t> r = e.saved();
        putBe32(r, c.offset, c.value);
        EXPECT_EQ(e.load(r), RUVO_ERROR_OUT_OF_RANGE) << c.library << " offset " << c.offset;
    }
}

// The variable records must be exactly as long as their point count says.
TEST(StandinRecordValues, PointListsMustMatchTheirCount) {
    standinPlugin polygon("pexo_pri_polygon");
    ASSERT_TRUE(polygon.loaded());
    boundElement e(polygon);
    std::vector<uint8_t> r = makeRecord(24 + 12 * 3, 1);
    putBe32(r, 16, 3);
    EXPECT_EQ(e.load(r), RUVO_OK);
    putBe32(r, 16, 4);  // claims a fourth point the record does not hold
    EXPECT_EQ(e.load(r), RUVO_ERROR_INVALID_INPUT);
    putBe32(r, 16, -1);
    EXPECT_EQ(e.load(r), RUVO_ERROR_INVALID_INPUT);
    putBe32(r, 16, 0x15555555);  // 12 x count overflows 32 bits
    EXPECT_EQ(e.load(r), RUVO_ERROR_INVALID_INPUT);

    standinPlugin bezier("pexo_pri_bezier");
    ASSERT_TRUE(bezier.loaded());
    boundElement b(bezier);
    std::vector<uint8_t> many = makeRecord(28 + 12 * 33, 1);
    putBe32(many, 20, 33);  // more control points than a curve may have
    EXPECT_EQ(b.load(many), RUVO_ERROR_OUT_OF_RANGE);
}

// The serial-number stand-in hands out a counter: start value, then one
// increment further each time, in its base and with its minimum of digits.
TEST(StandinRecordValues, SerialNumberCountsInItsBase) {
    standinPlugin p("../inputplugins/pexo_input_serialnum");
    ASSERT_TRUE(p.loaded());
    auto output = reinterpret_cast<drvx_get_char_output_fn>(p.symbol("drvx_get_char_output"));
    ASSERT_NE(output, nullptr);
    boundElement e(p);
    std::vector<uint8_t> r = e.saved();
    putBe32(r, 4, -2);   // start
    putBe32(r, 8, 255);  // increment
    r[44] = 3;           // digits
    r[45] = 16;          // base
    ASSERT_EQ(e.load(r), RUVO_OK);
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        wxString text;
        ASSERT_EQ(output(e.handle(), &text), RUVO_OK);
        texts.push_back(text.ToStdString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"-002", "0fd", "1fc"}));
    EXPECT_EQ(output(e.handle(), nullptr), RUVO_ERROR_INVALID_INPUT);
}

}  // namespace
