// The fixed records of the project file: the field tables, the byte layout of
// the settings, pen and layer chunks, their round trips and the upgrades of
// records written by older releases.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/files/layerChunk.h"
#include "model/files/penChunk.h"
#include "model/files/projectChunkSettings.h"
#include "model/projectData.h"
#include "modelTestEnv.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"

namespace {

// Registered while static variables are set up, so that its SetUp runs before the first test.
// GoogleTest owns the object; the variable is only there to make the call happen.
const auto *env = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("project_chunks"));

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// The length is that of the whole field in bytes. Text takes two bytes a character, so a field of
// 150 bytes has room for 75.
std::string field(const uint8_t *at, size_t bytes) { return text(readTextField(at, bytes)); }

// Turns the unsigned word into a signed one, so that negative values compare directly. The offset
// is not checked against the size of the body.
int32_t be32(const std::vector<uint8_t> &body, size_t at) {
    return static_cast<int32_t>(ruvo_util_get_be32(body.data() + at));
}

void putBe32(std::vector<uint8_t> &body, size_t at, uint32_t value) { ruvo_util_put_be32(body.data() + at, value); }

// A new project's settings, as the reset makes them.
std::unique_ptr<projectSettings> newProjectSettings() {
    projectData *data = allocProjectData();
    initProjectData(nullptr, data);
    resetProjectData(data, false, nullptr);
    // Copied out before the project is released, so the result outlives it.
    std::unique_ptr<projectSettings> settings(new projectSettings(data->settings));
    releaseProjectData(data);
    freeProjectData(data);
    return settings;
}

std::unique_ptr<projectSettings> readSettings(const std::vector<uint8_t> &body) {
    std::unique_ptr<projectSettings> settings(new projectSettings);
    std::memset(settings.get(), 0xA5, sizeof(projectSettings));  // nothing of it may survive
    EXPECT_TRUE(readProjectSettingsChunk(body.data(), body.size(), settings.get()));
    return settings;
}

std::vector<uint8_t> writeSettings(const projectSettings &settings) {
    // The writer gets no length, so the buffer must have the full chunk size beforehand.
    std::vector<uint8_t> body(PROJECT_SETTINGS_CHUNK_SIZE);
    writeProjectSettingsChunk(settings, body.data());
    return body;
}

TEST(ChunkFieldTables, CoverEachRecordExactlyOnce) {
    // Each table reports its own length through count, which is overwritten by the second call
    // before it is used again.
    size_t count = 0;
    const chunkField *fields = projectSettingsFields(&count);
    EXPECT_TRUE(chunkFieldsCoverRecord(fields, count, sizeof(projectSettings)));
    fields = penFields(&count);
    EXPECT_TRUE(chunkFieldsCoverRecord(fields, count, sizeof(penData)));

    // Bytes 4 and 5 belong to no field.
    const chunkField gap[] = {{0, 4, chunkFieldType::be32}, {6, 2, chunkFieldType::bytes}};
    EXPECT_FALSE(chunkFieldsCoverRecord(gap, 2, 8));
    // Bytes 2 and 3 would be handled twice.
    const chunkField overlap[] = {{0, 4, chunkFieldType::be32}, {2, 6, chunkFieldType::bytes}};
    EXPECT_FALSE(chunkFieldsCoverRecord(overlap, 2, 8));
    // All eight bytes are covered, but six bytes are not a whole number of 32-bit words.
    const chunkField oddWord[] = {{0, 6, chunkFieldType::be32}, {6, 2, chunkFieldType::bytes}};
    EXPECT_FALSE(chunkFieldsCoverRecord(oddWord, 2, 8));
    // The field ends at byte 12 of a record of 8.
    const chunkField beyond[] = {{0, 12, chunkFieldType::bytes}};
    EXPECT_FALSE(chunkFieldsCoverRecord(beyond, 1, 8));
}

TEST(ChunkFieldCodec, WordsAreBigEndianBytesStayReservedIsZero) {
    // The members add up to 4 + 2 + 2 + 4 = 12 bytes without padding, so the table can name their
    // offsets directly.
    struct sample {
        uint32_t word;
        uint16_t half;
        uint8_t text[2];
        // Filled with ones in the record below, so that the zeros in the expected bytes can only
        // come from the encoder.
        uint32_t spare;
    } record = {0x01020304u, 0x0506u, {'a', 'b'}, 0xFFFFFFFFu};
    const chunkField fields[] = {{0, 4, chunkFieldType::be32},
                                 {4, 2, chunkFieldType::be16},
                                 {6, 2, chunkFieldType::bytes},
                                 {8, 4, chunkFieldType::reserved}};
    ASSERT_TRUE(chunkFieldsCoverRecord(fields, 4, sizeof(record)));
    uint8_t body[12];
    encodeChunkFields(fields, 4, &record, body, sizeof(body));
    const uint8_t expected[12] = {1, 2, 3, 4, 5, 6, 'a', 'b', 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(body, expected, sizeof(body)));

    body[8] = 7;  // a reserved area is read as it stands
    sample back;
    decodeChunkFields(fields, 4, body, &back, sizeof(body));
    EXPECT_EQ(back.word, 0x01020304u);
    EXPECT_EQ(back.half, 0x0506u);
    EXPECT_EQ(back.text[1], 'b');
    // Reserved bytes are copied without swapping. The 7 is therefore the first byte in memory,
    // which is the low byte of the word on a little-endian machine.
    EXPECT_EQ(back.spare & 0xFF, 7u);
}

// Offsets and byte order of the "PROJ" body, field by field.
TEST(SettingsChunk, FieldsSitAtTheirOffsetsBigEndian) {
    std::unique_ptr<projectSettings> s = newProjectSettings();
    // Words such as 0x11223344 have four different bytes and so expose a wrong byte order. Arrays
    // are often set away from their first entry, which checks the distance between entries as well
    // as the start.
    s->partsCounterLimit = 0x11223344;
    s->gridSizeX = 0x01020304;
    s->settingsFlags = 0x80000401u;
    s->mainWindowHeight = 777;
    s->pilotPort[0] = 5;
    s->pilotBit[8] = 6;
    s->fieldOffsetZ[24] = -7;
    s->imageCaptureHeight = 8;
    s->markDialogTabs = 0x5A;
    s->readyPort[1] = 9;
    s->laserPowerDownSeconds = 0xABCD;
    s->ioSelectInputPort[0] = 10;
    s->editingAreaBorderColour = 0x123456;
    s->markDialogFollowUpSeconds[2] = 11;
    s->homeZ[3] = 12;
    s->supportMeshColour = 0x654321;
    s->multiheadFlags[4] = 6;
    s->customDots[1].style = 0x0102;
    s->customDots[1].slope = 13;
    s->referencingOrder[1][7] = 0x33;
    s->interlockBit = 14;
    s->penFrequencyMin[0] = 15;
    s->markSpeedMax[24] = 16;
    s->confirmFlags = 1;
    std::vector<uint8_t> body = writeSettings(*s);

    struct wordAt {
        size_t offset;
        int32_t value;
    };
    // Array entries are given as start plus index times size: fieldOffsetZ[24] is at 5560 + 96 =
    // 5656. A custom dot takes 288 bytes with its slope at byte 276, so the slope of dot 1 is at
    // 27408 + 288 + 276 = 27972.
    const wordAt words[] = {
        {0, 28},
        {4, 0x11223344},
        {32, 0x01020304},
        {40, 0},  // gridSizeZ is always written as 0
        {52, static_cast<int32_t>(0x80000401u)},
        {68, 777},
        {4360, 5},
        {4460 + 8 * 4, 6},
        {5560 + 24 * 4, -7},
        {5824, 8},
        {13528 + 4, 9},
        {16060, 10},
        {18104, 0x123456},
        {18108 + 2 * 4, 11},
        {19300 + 3 * 4, 12},
        {19504, 0x654321},
        {20908 + 4 * 4, 6},
        {27408 + 288 + 276, 13},
        {39524, 14},
        {41032, 15},
        {4328, 15},  // legacy copy of penFrequencyMin[0]
        {41532 + 24 * 4, 16},
        {41640, 1},
    };
    for (const wordAt &w : words) EXPECT_EQ(be32(body, w.offset), w.value) << "offset " << w.offset;
    // Half-words and single bytes are read on their own, since a 32-bit read would take in the
    // fields beside them.
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 15358), 0xABCD);
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 27408 + 288 + 258), 0x0102);
    EXPECT_EQ(body[13526], 0x5A);
    // Eight bytes a row, so row 1, entry 7 lies 15 bytes in.
    EXPECT_EQ(body[39504 + 15], 0x33);
}

TEST(SettingsChunk, LegacyCopiesAndDroppedFieldsAreWrittenForOlderReaders) {
    std::unique_ptr<projectSettings> s = newProjectSettings();
    s->customDots[0].style = 1;
    s->customDots[0].flags = 2;
    s->customDots[0].segments = 7;
    s->customDots[0].outerRadius = 400;
    s->customDots[0].innerRadius = 20;
    s->customDots[0].slope = 99;
    s->legacyDot.radius = 1;  // what memory holds here is not written
    writeTextField(s->scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "scanner.so");
    writeTextField(s->laserControllerName[0], SKRV_NAME_FIELD_BYTES, "laser0");
    writeTextField(s->laserControllerName[8], SKRV_NAME_FIELD_BYTES, "laser8");
    writeTextField(s->laserControllerName[9], SKRV_NAME_FIELD_BYTES, "laser9");
    s->jumpSpeedMax[0] = 123456;
    std::memset(s->headName[2], 0x41, 256);
    s->reserved16460[5] = 9;

    std::vector<uint8_t> body = writeSettings(*s);
    // Bytes 72 to 95 hold the single dot that older readers know. It is filled from customDots[0],
    // so the radius at 84 is the 400 set there and not the 1 kept in legacyDot.
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 72), 1);
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 74), 0);
    EXPECT_EQ(be32(body, 76), 2);
    EXPECT_EQ(be32(body, 80), 7);
    EXPECT_EQ(be32(body, 84), 400);
    EXPECT_EQ(be32(body, 88), 20);
    EXPECT_EQ(be32(body, 92), 99);
    // The first scanner name is repeated at this older place, where a reader that knows one head
    // looks for it.
    EXPECT_EQ(field(body.data() + 96, 150), "scanner.so");
    EXPECT_EQ(field(body.data() + 5828, 150), "laser0");
    // Index 8 lies at 5828 + 1200 = 7028 and is still written; index 9 is set in memory as well
    // but comes out empty.
    EXPECT_EQ(field(body.data() + 5828 + 8 * 150, 150), "laser8");
    EXPECT_EQ(field(body.data() + 5828 + 9 * 150, 150), "");  // no head uses it
    // The older place for a single limit gets the value of head 0.
    EXPECT_EQ(be32(body, 4348), 123456);
    const uint8_t *head2 = body.data() + 21008 + 2 * 256;
    // Of the 256 bytes of a head name only the first 250, or 125 characters, reach the file. The
    // last six are written as zero, so a longer name is cut without a message.
    EXPECT_EQ(head2[249], 0x41);
    for (int i = 250; i < 256; ++i) EXPECT_EQ(head2[i], 0) << i;
    // Reserved areas are written as zero even when the record holds something there, like the 9
    // set above.
    EXPECT_EQ(body[16460 + 5], 0);
}

// Written and read back, the record is the same apart from what the file does
// not carry.
TEST(SettingsChunk, RoundTripKeepsTheRecord) {
    std::unique_ptr<projectSettings> s = newProjectSettings();
    s->partsCounterLimit = 12;
    s->gridSizeY = 1500;
    s->settingsFlags = 0x2001;
    s->mainWindowX = -30;
    writeTextField(s->motionControllerName[1], SKRV_NAME_FIELD_BYTES, "motion");
    writeTextField(s->scannerControllerName[3], SKRV_NAME_FIELD_BYTES, "card3");
    writeTextField(s->laserControllerName[0], SKRV_NAME_FIELD_BYTES, "laser0");
    writeTextField(s->laserControllerName[4], SKRV_NAME_FIELD_BYTES, "laser4");
    writeTextField(s->laserControllerName[12], SKRV_NAME_FIELD_BYTES, "laser12");
    writeTextField(s->zShifterName[2], SKRV_NAME_FIELD_BYTES, "zshift");
    writeTextField(s->videoCaptureName, SKRV_NAME_FIELD_BYTES, "camera");
    for (int head = 0; head < SKRV_HEAD_ARRAY_SIZE; ++head) {
        s->pilotPort[head] = 100 + head;
        s->pilotFlags[head] = 3;
        s->correctionOffsetY[head] = -head;
        s->fieldSizeZ[head] = 1000 * head;
        s->readyBit[head] = head % 4;
        s->markDialogFlags[head] = 1;
        s->homeY[head] = -1000 * head;
        s->pilotTimeoutMinutes[head] = 30;
        s->jumpSpeedMin[head] = 2;
    }
    // The loop gave head 0 a size of 0, which reading would replace by 100000 and so spoil the
    // comparison of the whole record.
    s->fieldSizeZ[0] = 50000;
    s->imageCaptureWidth = 64000;
    s->markDialogTabs = 0x7F;
    s->legacyAxisBytes[3] = 1;
    writeTextField(s->axisAlias[1][5], 32, "Rotary");
    s->axisFlags[0][1] = 0x41;
    s->laserPowerDownSeconds = 600;
    writeTextField(s->ioSelectFolder, 700, "/srv/numbered");
    writeTextField(s->legacyProcessControllerName, 150, "old");
    writeTextField(s->traceLogFile, 700, "/var/log/trace.csv");
    s->editingAreaZ = 1234;
    s->meshColour = 0x102030;
    writeTextField(s->processBeforeSlicesProject, 700, "before.skrvp");
    s->multiheadFlags[1] = 0x1A;
    writeTextField(s->headName[1], 256, std::string(128, 'h'));  // 127 characters and the zero
    writeTextField(s->headName[2], 256, "Left head");
    s->customDots[0].segments = 9;
    writeTextField(s->customDots[5].name, 256, "Star");
    s->customDots[5].style = 1;
    s->customDots[41].innerRadius = 3;
    s->referencingOrder[0][2] = 2;
    s->interlockPort = 4;
    s->word39528 = 77;
    writeTextField(s->processControllerName[9], 150, "process9");
    s->confirmBit = 3;

    std::unique_ptr<projectSettings> back = readSettings(writeSettings(*s));

    // From here on the record is turned into what reading must return: fields the file drops or
    // derives are set by hand, so that one comparison covers the whole structure, reserved bytes
    // included. A new field that does not survive the trip needs its line here.
    projectSettings &expected = *s;
    // The file holds 0 at this place, and reading turns that into 1000.
    expected.gridSizeZ = 1000;
    // A name at this index is not carried by the file.
    std::memset(expected.laserControllerName[12], 0, SKRV_NAME_FIELD_BYTES);
    std::memset(expected.headName[1] + 250, 0, 6);  // the last three characters
    // The legacy dot comes back as a copy of dot 0, field by field under its older names:
    // outerRadius as radius, slope as pitch.
    expected.legacyDot.spiral = expected.customDots[0].style;
    expected.legacyDot.flags = expected.customDots[0].flags;
    expected.legacyDot.segments = expected.customDots[0].segments;
    expected.legacyDot.radius = expected.customDots[0].outerRadius;
    expected.legacyDot.inner_radius = expected.customDots[0].innerRadius;
    expected.legacyDot.pitch = expected.customDots[0].slope;
    std::memcpy(expected.legacyScannerName, expected.scannerControllerName[0], SKRV_NAME_FIELD_BYTES);
    // jumpSpeedMin is the one limit this test changes, so only its legacy copy has to follow.
    expected.legacyJumpSpeedMin = expected.jumpSpeedMin[0];
    EXPECT_EQ(0, std::memcmp(&expected, back.get(), sizeof(projectSettings)));
    EXPECT_EQ(back->version, 28);
    // 128 characters go in, the field keeps 127 and the file 125.
    EXPECT_EQ(field(back->headName[1], 256), std::string(125, 'h'));
    EXPECT_EQ(field(back->laserControllerName[4], 150), "laser4");
}

TEST(SettingsChunk, ZeroHeadZeroFieldSizeReadsAsHundredMillimetres) {
    std::unique_ptr<projectSettings> s = newProjectSettings();
    s->fieldSizeX[0] = 0;
    // A negative size is repaired like a zero.
    s->fieldSizeY[0] = -5;
    s->fieldSizeZ[0] = 0;
    s->fieldSizeX[1] = 0;
    std::unique_ptr<projectSettings> back = readSettings(writeSettings(*s));
    EXPECT_EQ(back->fieldSizeX[0], 100000);
    EXPECT_EQ(back->fieldSizeY[0], 100000);
    EXPECT_EQ(back->fieldSizeZ[0], 100000);
    // Only head 0 gets the default of 100000, which is 100 mm in thousandths; on another head a
    // size of 0 is kept.
    EXPECT_EQ(back->fieldSizeX[1], 0);
}

// A record written by the first release: one head, its values at the legacy
// places, no later fields.
TEST(SettingsChunk, VersionOneRecordIsUpgraded) {
    std::vector<uint8_t> body(PROJECT_SETTINGS_CHUNK_SIZE, 0);
    putBe32(body, 0, 1);
    putBe32(body, 32, 2500);  // grid X
    // Six words from offset 8 to 31: the size in X, Y and Z, then the offset in X, Y and Z. They
    // feed both head 0 and the editing area.
    const int32_t area[6] = {120000, 110000, 30000, -60000, 55000, 5000};
    for (int i = 0; i < 6; ++i) putBe32(body, 8 + 4 * i, static_cast<uint32_t>(area[i]));
    ruvo_util_put_be16(body.data() + 72, 1);  // legacy dot: spiral
    body[74] = 0xEE;                          // the spare half-word is cleared
    putBe32(body, 76, 2);
    putBe32(body, 80, 6);
    putBe32(body, 84, 300);
    putBe32(body, 88, 40);
    putBe32(body, 92, 100);
    writeTextField(body.data() + 96, 150, "legacycard");
    // Pilot port, bit and flags come first, the correction factors start at the fourth word, and
    // the seventh is the correction offset in Y. The upgrade spreads them over the arrays of head
    // 0.
    const int32_t headWords[7] = {4, 3, 1, 1010000, 990000, 15, -20};
    for (int i = 0; i < 7; ++i) putBe32(body, 548 + 4 * i, static_cast<uint32_t>(headWords[i]));
    putBe32(body, 4328, 5);  // legacy limits are not trusted before version 2
    putBe32(body, 4332, 6);
    // Two groups of three bytes, one for each controller.
    const uint8_t axisBytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(body.data() + 13520, axisBytes, 6);
    writeTextField(body.data() + 17228, 150, "oldprocess");
    body[21008] = 0x12;  // a stray head name byte: version 1 had none
    // The cut falls before the custom dots at 27408, so what is expected of them below can only
    // come from the upgrade.
    body.resize(25000);  // records of that age were shorter

    std::unique_ptr<projectSettings> s = readSettings(body);
    EXPECT_EQ(s->version, 1);
    EXPECT_EQ(s->gridSizeX, 2500);
    EXPECT_EQ(s->gridSizeZ, 1000);
    EXPECT_EQ(s->legacyDot.spiral, 1);
    EXPECT_EQ(s->legacyDot.radius, 300u);
    // Compared as raw bytes, since this half-word is padding that no named field shows; the 0xEE
    // from the body must be gone.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<uint8_t *>(s.get()) + 74, "\0\0", 2));
    // The 5 and 6 in the body are ignored at version 1 and the full range takes their place.
    EXPECT_EQ(s->legacyFrequencyMin, 1);
    EXPECT_EQ(s->legacyFrequencyMax, 1000000);
    EXPECT_EQ(s->legacyMarkSpeedMin, 1);
    EXPECT_EQ(s->legacyMarkSpeedMax, 1000000);
    // Head 0 from the legacy places.
    EXPECT_EQ(s->pilotPort[0], 4);
    EXPECT_EQ(s->pilotBit[0], 3);
    EXPECT_EQ(s->pilotFlags[0], 1u);
    EXPECT_EQ(s->correctionFactorX[0], 1010000);
    EXPECT_EQ(s->correctionOffsetY[0], -20);
    EXPECT_EQ(s->fieldSizeX[0], 120000);
    EXPECT_EQ(s->fieldOffsetX[0], -60000);
    EXPECT_EQ(s->fieldOffsetZ[0], 5000);
    EXPECT_EQ(field(s->scannerControllerName[0], 150), "legacycard");
    // The default capture area is centred on zero: its left edge is at -50000 and its width
    // 100000.
    EXPECT_EQ(s->imageCaptureX, -50000);
    EXPECT_EQ(s->imageCaptureY, 50000);
    EXPECT_EQ(s->imageCaptureWidth, 100000);
    EXPECT_EQ(s->imageCaptureHeight, 100000);
    EXPECT_EQ(s->markDialogTabs, 0);
    // These names are made up by the upgrade. The digit is the controller index plus 2, and the
    // fourth axis repeats the name of the first.
    const char *aliases[2][4] = {{"D2", "E2", "F2", "D2"}, {"D3", "E3", "F3", "D3"}};
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 4; ++a) EXPECT_EQ(field(s->axisAlias[c][a], 32), aliases[c][a]) << c << "/" << a;
    // Bytes 1, 2, 3 go to controller 0 and bytes 4, 5, 6 to controller 1.
    EXPECT_EQ(s->axisFlags[0][0], 1);
    EXPECT_EQ(s->axisFlags[0][2], 3);
    EXPECT_EQ(s->axisFlags[1][0], 4);
    EXPECT_EQ(s->axisFlags[1][2], 6);
    // Editing area from the head-0 working area.
    EXPECT_EQ(s->editingAreaSizeX, 120000);
    EXPECT_EQ(s->editingAreaSizeY, 110000);
    EXPECT_EQ(s->editingAreaSizeZ, 30000);
    EXPECT_EQ(s->editingAreaLeft, -60000);
    EXPECT_EQ(s->editingAreaTop, 55000);
    EXPECT_EQ(s->editingAreaZ, 5000);
    EXPECT_EQ(s->editingAreaBorderColour, 0x902020u);
    // These defaults go to each entry of the arrays, not to head 0 alone, although the old record
    // knew just one head.
    for (int head = 0; head < SKRV_HEAD_ARRAY_SIZE; ++head) {
        EXPECT_EQ(s->pilotTimeoutMinutes[head], 250);
        EXPECT_EQ(s->multiheadFlags[head], 1u);
        EXPECT_EQ(s->penFrequencyMin[head], 1);
        EXPECT_EQ(s->markSpeedMax[head], 1000000);
    }
    // The 0x12 in the body lies where later versions keep the first head name, so the upgrade has
    // to clear that area before anyone reads it as text.
    EXPECT_EQ(s->headName[0][0], 0);
    EXPECT_EQ(s->meshColour, 0x323240u);
    EXPECT_EQ(s->supportMeshColour, 0x645000u);
    // Every custom dot is the legacy dot; the first is named.
    for (int dot = 0; dot < SKRV_CUSTOM_DOT_COUNT; ++dot) {
        const customDot &d = s->customDots[dot];
        EXPECT_EQ(d.style, 1);
        EXPECT_EQ(d.flags, 2u);
        EXPECT_EQ(d.segments, 6u);
        EXPECT_EQ(d.outerRadius, 300u);
        EXPECT_EQ(d.innerRadius, 40u);
        EXPECT_EQ(d.slope, 100u);
        if (dot > 0) {
            EXPECT_EQ(field(d.name, 256), "") << dot;
        }
    }
    EXPECT_EQ(field(s->customDots[0].name, 256), "Default");
    EXPECT_EQ(s->interlockPort, 0);
    // -1 and not 0 is the default, since 0 would be a valid bit number.
    EXPECT_EQ(s->interlockBit, -1);
    EXPECT_EQ(s->confirmBit, -1);
    // The single old name becomes the first entry of the later array.
    EXPECT_EQ(field(s->processControllerName[0], 150), "oldprocess");
}

TEST(SettingsChunk, ShortChunkIsZeroBeyondItsEndBeforeTheUpgrade) {
    std::vector<uint8_t> body(100, 0);
    putBe32(body, 0, 28);
    // Offset 36 lies within the 100 bytes, so this value has to survive while later fields come
    // out as zero.
    putBe32(body, 36, 3000);
    std::unique_ptr<projectSettings> s = readSettings(body);
    EXPECT_EQ(s->gridSizeY, 3000);
    // A version 28 record has no older defaults to take: zero, repaired
    // only where every version is.
    EXPECT_EQ(s->pilotTimeoutMinutes[0], 0);
    // Zero here, where an upgraded record would have -1: the version says 28, so the missing bytes
    // count as real zeros.
    EXPECT_EQ(s->confirmBit, 0);
    // Repaired at version 28 too, to 160000 by 90000. The version 1 upgrade instead fills in
    // 100000 by 100000 first, so this repair finds nothing to do there.
    EXPECT_EQ(s->imageCaptureWidth, 160000);
    EXPECT_EQ(s->imageCaptureHeight, 90000);
    EXPECT_EQ(s->fieldSizeX[0], 100000);
    EXPECT_EQ(s->legacyFrequencyMin, 1);
    EXPECT_EQ(s->legacyFrequencyMax, 1000000);
    // The legacy pair is repaired but not passed on to the heads, because that copying stops at
    // version 27.
    EXPECT_EQ(s->penFrequencyMax[3], 0);
    EXPECT_EQ(field(s->scannerControllerName[0], 150), "");
}

// The upgrades that depend on the version, each at the last version without
// the field and the first with it.
TEST(SettingsChunk, UpgradeStepsFollowTheVersion) {
    struct versionCase {
        int32_t version;
        int32_t interlockBit;      // -1 before 25
        int32_t confirmBit;        // -1 before 28
        int32_t frequencyMin;      // legacy limit before 27
        int32_t pilotTimeout;      // 250 before 18
        uint8_t referencingOrder;  // cleared before 24
        uint32_t multihead;        // 1 before 21
    };
    // Each threshold appears with the version before it: 17 and 18 for the pilot timeout, 23 and
    // 24 for the referencing order, 26 and 27 for the frequency limits. Version 99 is read like
    // the newest one and keeps its number.
    const versionCase cases[] = {
        {17, -1, -1, 5, 250, 0, 1},  {18, -1, -1, 5, 9, 0, 1},    {20, -1, -1, 5, 9, 0, 1},
        {21, -1, -1, 5, 9, 0, 0x1A}, {23, -1, -1, 5, 9, 0, 0x1A}, {24, -1, -1, 5, 9, 3, 0x1A},
        {25, 7, -1, 5, 9, 3, 0x1A},  {26, 7, -1, 5, 9, 3, 0x1A},  {27, 7, -1, 44, 9, 3, 0x1A},
        {28, 7, 8, 44, 9, 3, 0x1A},  {99, 7, 8, 44, 9, 3, 0x1A},
    };
    for (const versionCase &c : cases) {
        // Each place is filled with a value unlike its default, so the result tells where it came
        // from. For the lowest frequency, version 26 takes the 5 at 4328 and version 27 the 44 at
        // 41032.
        std::vector<uint8_t> body(PROJECT_SETTINGS_CHUNK_SIZE, 0);
        putBe32(body, 0, static_cast<uint32_t>(c.version));
        putBe32(body, 4328, 5);  // legacy frequency limits
        putBe32(body, 4332, 6);
        putBe32(body, 19400, 9);  // pilotTimeoutMinutes[0]
        putBe32(body, 20908, 0x1A);
        body[39504] = 3;  // referencing order of axis 0
        putBe32(body, 39524, 7);
        putBe32(body, 41032, 44);
        putBe32(body, 41636, 8);
        std::unique_ptr<projectSettings> s = readSettings(body);
        // Adds the version to the message of a failed check in this round of the loop.
        SCOPED_TRACE(c.version);
        EXPECT_EQ(s->interlockBit, c.interlockBit);
        EXPECT_EQ(s->confirmBit, c.confirmBit);
        EXPECT_EQ(s->penFrequencyMin[0], c.frequencyMin);
        EXPECT_EQ(s->pilotTimeoutMinutes[0], c.pilotTimeout);
        EXPECT_EQ(s->referencingOrder[0][0], c.referencingOrder);
        EXPECT_EQ(s->multiheadFlags[0], c.multihead);
        EXPECT_EQ(s->version, c.version);
    }
}

TEST(SettingsChunk, LegacyLimitPairWithAZeroIsTheFullRange) {
    std::vector<uint8_t> body(PROJECT_SETTINGS_CHUNK_SIZE, 0);
    // Version 26 is the last one whose legacy limits are copied to the heads, and late enough for
    // them to be trusted.
    putBe32(body, 0, 26);
    // One zero discards both halves of a pair: the 700000 beside it is lost, and the range becomes
    // 1 to 1000000.
    putBe32(body, 4344, 0);
    putBe32(body, 4348, 700000);
    putBe32(body, 4352, 10);
    putBe32(body, 4356, 20);
    std::unique_ptr<projectSettings> s = readSettings(body);
    EXPECT_EQ(s->legacyJumpSpeedMin, 1);
    EXPECT_EQ(s->legacyJumpSpeedMax, 1000000);
    // The repair comes before the copying, so the heads receive the full range and not the zero.
    EXPECT_EQ(s->jumpSpeedMax[7], 1000000);
    // A pair without a zero is kept as it is and goes to the heads, from the first to the last.
    EXPECT_EQ(s->markSpeedMin[0], 10);
    EXPECT_EQ(s->markSpeedMax[24], 20);
}

// ---------------------------------------------------------------- pens

std::vector<uint8_t> writePen(const penData &pen, int head) {
    std::vector<uint8_t> body(PEN_CHUNK_SIZE);
    // The head in the file comes from the argument, whatever the pen itself holds.
    writePenChunk(pen, head, body.data());
    return body;
}

penData readPen(const std::vector<uint8_t> &body) {
    penData pen;
    // A pattern instead of zeros, so that a field the reader leaves out shows up and does not pass
    // for an empty one.
    std::memset(&pen, 0xA5, sizeof(pen));
    readPenChunk(body.data(), body.size(), &pen);
    return pen;
}

TEST(PenChunk, FieldsSitAtTheirOffsetsBigEndian) {
    penData pen = {};
    setNewProjectPen(pen, 0);
    setPenName(pen, "Cut");
    pen.param316 = 0x01020304;
    pen.skyActivationThreshold = 0x0A0B;
    pen.greyCurve[6] = 0x0C0D;
    pen.processControllerTable[199] = -2;
    pen.param1304 = 31;
    pen.reserved1308[1] = 5;
    pen.afterMarkColour[2] = 0x99;
    std::vector<uint8_t> body = writePen(pen, 3);
    EXPECT_EQ(be32(body, 0), 75000);
    EXPECT_EQ(be32(body, 28), 1200);
    EXPECT_EQ(be32(body, 32), 0x0000E5);
    EXPECT_EQ(be32(body, 40), 1);
    // 3 is the head given to writePen, although the pen was set up for head 0.
    EXPECT_EQ(body[44], 3);
    EXPECT_EQ(body[47], 0x99);
    EXPECT_EQ(field(body.data() + 48, 256), "Cut");
    EXPECT_EQ(be32(body, 304), 9);
    EXPECT_EQ(be32(body, 316), 0x01020304);
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 360), 0x0A0B);
    // Entry 6 of 16-bit values lies 12 bytes after the start of the curve.
    EXPECT_EQ(ruvo_util_get_be16(body.data() + 420 + 12), 0x0C0D);
    EXPECT_EQ(be32(body, 452), 1100);
    EXPECT_EQ(be32(body, 456), 1000);  // what memory holds there is not written
    EXPECT_EQ(be32(body, 460), 0);
    // The last entry of the table, at 464 + 796 = 1260.
    EXPECT_EQ(be32(body, 464 + 199 * 4), -2);
    EXPECT_EQ(be32(body, 1304), 31);
    // Written as it stands, yet the round trip below expects 0 in this word, so it is the reader
    // that clears it.
    EXPECT_EQ(be32(body, 1312), 5);
}

TEST(PenChunk, RoundTripKeepsEveryFieldButTheSpareWords) {
    penData pen;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&pen);
    // Neighbouring bytes always differ, as 7 is added each time and the sum wraps at 256: byte 36
    // is 253 and byte 37 is 4. Swapped or shifted fields therefore cannot match by chance.
    for (size_t i = 0; i < sizeof(pen); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    // The pattern must not reach these two: an odd version number could start an upgrade, and a
    // zero in maxZSpeed would be replaced on reading.
    pen.penVersion = 9;
    pen.maxZSpeed = 1;
    penData back = readPen(writePen(pen, 2));

    penData expected = pen;
    // The argument of writePen replaces the head from the pattern.
    expected.head = 2;
    expected.reserved362 = 0;
    expected.reserved434 = 0;
    expected.reserved456 = expected.reserved460 = 0;
    expected.reserved1308[0] = expected.reserved1308[1] = 0;
    EXPECT_EQ(0, std::memcmp(&expected, &back, sizeof(penData)));
}

TEST(PenChunk, VersionOnePenGetsTheDefaultsOfLaterFields) {
    penData old = {};
    old.power = 50000;
    old.frequency = 20000;
    old.laserOffDelay = 300;
    old.laserOnDelay = 150;
    std::vector<uint8_t> body = writePen(old, 0);
    // The writer makes current records only, so an old one is imitated by changing the version
    // afterwards. Values are then planted in fields that version 1 did not have.
    putBe32(body, 304, 1);
    putBe32(body, 372, 77);  // later fields hold no meaning in an old pen
    putBe32(body, 464, 88);
    putBe32(body, 1308, 99);
    penData pen = readPen(body);
    EXPECT_EQ(pen.penVersion, 1);
    EXPECT_EQ(pen.skyActivationThreshold, 1000);
    EXPECT_EQ(pen.fadeInDistance, 3000);
    EXPECT_EQ(pen.fadeOutDistance, 3000);
    // The planted 77 has to be dropped and must not pass for a setting.
    EXPECT_EQ(pen.params372[0], 0);
    // The default curve is a straight line in steps of 425, from 0 to 2550.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(pen.greyCurve[i], 425 * i);
    EXPECT_EQ(pen.powerRampTime, 100000);
    EXPECT_EQ(pen.maxZIncrement, 1000);
    EXPECT_EQ(pen.maxZSpeed, 2500);
    EXPECT_EQ(pen.processControllerTable[0], 0);
    // These four are derived from the pen's own values: power, frequency, laser-off delay and
    // laser-on delay, in that order. A fixed default would change how an old pen behaves.
    EXPECT_EQ(pen.furtherValues[0], 50000);
    EXPECT_EQ(pen.furtherValues[1], 20000);
    EXPECT_EQ(pen.furtherValues[2], 300);
    EXPECT_EQ(pen.furtherValues[3], 150);
    EXPECT_EQ(pen.tabDepth, 100);
    EXPECT_EQ(pen.tabWidth, 500);
    EXPECT_EQ(pen.wobbleMode, 1);
    EXPECT_EQ(pen.wobbleUpdateFreq, 20000);
    EXPECT_EQ(pen.param1304, 100000);
    EXPECT_EQ(pen.reserved456, 0);
    EXPECT_EQ(pen.reserved1308[0], 0);
}

TEST(PenChunk, ShortPenIsZeroOrDefaultBeyondItsEnd) {
    penData full = {};
    setNewProjectPen(full, 0);
    for (int32_t &value : full.processControllerTable) value = 5;
    full.tabDepth = 1;
    std::vector<uint8_t> body = writePen(full, 1);
    // Version 7 is early enough for the defaults of furtherValues and the tab fields to apply.
    putBe32(body, 304, 7);
    // The cut at 600 falls inside the table: (600 - 464) / 4 = 34, so entries 0 to 33 are still
    // read.
    body.resize(600);
    penData pen = readPen(body);
    EXPECT_EQ(pen.power, 75000);
    EXPECT_EQ(pen.maxZSpeed, 2500);
    EXPECT_EQ(pen.processControllerTable[0], 5);   // byte 464, inside the chunk
    EXPECT_EQ(pen.processControllerTable[34], 0);  // byte 600 on: nothing read, no default
    EXPECT_EQ(pen.furtherValues[0], 75000);        // a version 7 pen takes these from its power
    // The 1 written above does not come back; the default takes its place.
    EXPECT_EQ(pen.tabDepth, 100);
    EXPECT_EQ(pen.param1304, 100000);
    EXPECT_EQ(pen.head, 1);
}

TEST(PenChunk, ReadMaxZSpeedOfZeroIsTheDefault) {
    penData pen = {};
    setNewProjectPen(pen, 0);
    pen.maxZSpeed = 0;
    // The pen has the current version 9, so this repair is not tied to an upgrade.
    EXPECT_EQ(readPen(writePen(pen, 0)).maxZSpeed, 2500);
}

// ---------------------------------------------------------------- layers

TEST(LayerChunk, NamesAreFiftyCharactersOfUtf16) {
    wxString names[PROJECT_LAYER_COUNT];
    names[0] = "Default layer";
    names[3] = wxString::FromUTF8("Schicht \xC3\xA4");
    // Longer than the field on purpose: 100 bytes at two bytes a character hold 50, and the rest
    // is cut.
    names[9] = wxString(std::string(60, 'x'));
    uint8_t body[LAYER_CHUNK_SIZE];
    writeLayerChunk(names, body);
    EXPECT_EQ(body[0], 0);
    EXPECT_EQ(body[1], 'D');
    // Name 3 starts at 3 * 100 = 300. The umlaut is two bytes in the test's UTF-8 but a single
    // character in the field.
    EXPECT_EQ(field(body + 300, 100), "Schicht \xC3\xA4");
    EXPECT_EQ(body[100], 0);  // an empty name is all zero
    EXPECT_EQ(body[199], 0);

    wxString back[PROJECT_LAYER_COUNT];
    EXPECT_EQ(readLayerChunk(body, sizeof(body), back), PROJECT_LAYER_COUNT);
    EXPECT_EQ(text(back[0]), "Default layer");
    EXPECT_EQ(text(back[3]), "Schicht \xC3\xA4");
    // A name of 50 characters fills its field completely, so the reader must stop at the field's
    // end without finding a zero.
    EXPECT_EQ(text(back[9]), std::string(50, 'x'));

    // A short chunk gives only the names it holds whole.
    wxString partial[PROJECT_LAYER_COUNT];
    partial[1] = "kept";
    // 150 bytes hold one whole name and half of the next. The result is the number of names read,
    // and entries from there on keep what the caller had in them.
    EXPECT_EQ(readLayerChunk(body, 150, partial), 1);
    EXPECT_EQ(text(partial[1]), "kept");
}

// ---------------------------------------------------------------- pen lists

class PenListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data = allocProjectData();
        // A failed assertion here skips the test body, but GoogleTest still runs TearDown.
        ASSERT_EQ(initProjectData(nullptr, data), RUVO_OK);
    }
    void TearDown() override {
        releaseProjectData(data);
        freeProjectData(data);
    }
    void addPen(int head, int32_t power) {
        penData *pen = allocPen();
        pen->power = power;
        // The list holds the pointer itself, so a test must not free a pen it has added.
        data->penLists[head]->push_back(pen);
    }
    projectData *data = nullptr;
};

TEST_F(PenListTest, EqualisingCopiesThePensOfTheFirstLongestList) {
    addPen(1, 10);
    addPen(2, 20);
    addPen(2, 21);
    addPen(2, 22);
    // Heads 2 and 5 have three pens each, a tie in which the lower head number is the source.
    addPen(5, 50);
    addPen(5, 51);
    addPen(5, 52);
    equalisePenLists(data);
    // Stops the test at a wrong size, since the accesses below would otherwise reach past the end
    // of a list.
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) ASSERT_EQ(data->penLists[head]->size(), 3u) << head;
    EXPECT_EQ((*data->penLists[0])[0]->power, 20);
    EXPECT_EQ((*data->penLists[1])[0]->power, 10);
    // A shorter list keeps its own pens and gets only the missing places filled: head 1 still
    // starts with 10, then takes 21 and 22 from the same positions of head 2.
    EXPECT_EQ((*data->penLists[1])[2]->power, 22);
    EXPECT_EQ((*data->penLists[5])[1]->power, 51);                // as long already: unchanged
    EXPECT_NE((*data->penLists[0])[0], (*data->penLists[2])[0]);  // copies, not shared records
}

TEST_F(PenListTest, EqualisingEmptyListsDoesNothing) {
    equalisePenLists(data);
    // With no pen anywhere there is nothing to copy, and no default pen is made up either.
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) EXPECT_TRUE(data->penLists[head]->empty());
}

}  // namespace
