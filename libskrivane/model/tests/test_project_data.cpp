// The project block: creation and release, the reset to a new project with
// its default settings and pens, the head helpers, window placement and the
// pen operations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/penData.h"
#include "model/projectData.h"
#include "modelTestEnv.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/result_callback.h"

namespace {

// Checks the project block by changing it directly, calling one function on it and reading its
// fields back. The base fixture gives each test a newly initialised block whose pen lists exist
// but are empty; the pen fixture adds a reset, so its tests start with two pens in every list.
// Lists hold pointers to pen records, and list 0 is the one the index and colour lookups work on.
// The service table, the result callback and the two logs live outside the block, so a test that
// uses them has to start from a clean state and leave one behind.
const auto *env = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("project_data"));

// Owns one block per test. The order matters: allocate and initialise before use, then release
// what the block holds before freeing the block itself.
class ProjectDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data = allocProjectData();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(initProjectData(nullptr, data), RUVO_OK);
        // The service table is global, so it is emptied here to keep hooks installed elsewhere
        // from running in this test.
        projectServices = projectResetServices{};
    }
    void TearDown() override {
        // Hooks are dropped first, so the release below runs without calling back into a finished
        // test.
        projectServices = projectResetServices{};
        releaseProjectData(data);
        freeProjectData(data);
    }

    // Valid only between initialisation and release, because release sets the list pointers to
    // null.
    penList &list(int head) { return *data->penLists[head]; }
    // The reference is to the record, not to the list's slot, so it survives the list growing but
    // not releasePen. The index is not checked here.
    penData &pen(int head, int index) { return *list(head)[index]; }

    projectData *data = nullptr;
};

// Both logs sit at namespace scope so that recordEvent and the capture-free service lambdas can
// append to them. They keep their content until a test clears them.
std::vector<std::string> calls;
std::vector<int> events;

// Checks the arguments on every delivery and keeps only the event number, so a test need compare
// just the sequence of events.
void recordEvent(int event, int a, int b, int c, int d, double e) {
    events.push_back(event);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(e, 0.0);
}

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

TEST_F(ProjectDataTest, InitCreatesMutexesAndEmptyListsReleaseClearsThem) {
    EXPECT_NE(data->dataMutex, nullptr);
    EXPECT_NE(data->entityMutex, nullptr);
    EXPECT_NE(data->viewMutex, nullptr);
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        ASSERT_NE(data->penLists[head], nullptr);
        EXPECT_TRUE(list(head).empty());
        EXPECT_EQ(data->cardState[head], 0);
    }
    // Fills the lists, which are empty after initialisation, so that the release below has pen
    // records to free.
    resetProjectData(data, false, nullptr);
    // Ownership of this vector, and of the memory stored next, passes to the block; the test must
    // not free either itself.
    data->undoStepNames = new std::vector<wxString>{"Move"};
    data->deviceBlocks[DEVICE_BLOCK_VIDEO] = std::malloc(16);
    data->deviceBlockSizes[DEVICE_BLOCK_VIDEO] = 16;
    releaseProjectData(data);  // frees pens, names and blocks (checked under ASan)
    EXPECT_EQ(data->dataMutex, nullptr);
    EXPECT_EQ(data->viewMutex, nullptr);
    EXPECT_EQ(data->penLists[0], nullptr);
    EXPECT_EQ(data->undoStepNames, nullptr);
    EXPECT_EQ(data->deviceBlocks[DEVICE_BLOCK_VIDEO], nullptr);
    // TearDown releases the same block once more, so releasing repeatedly has to be harmless.
    releaseProjectData(data);  // a second release finds nothing to free
}

TEST_F(ProjectDataTest, ResetGivesTwoOwnDefaultPensInEveryList) {
    resetProjectData(data, false, nullptr);
    resetProjectData(data, false, nullptr);  // a second reset frees and replaces them
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        SCOPED_TRACE(head);
        // After two resets the size is still 2, not 4, which shows that the second reset replaces
        // the pens instead of appending.
        ASSERT_EQ(list(head).size(), 2u);
        const penData &standard = pen(head, 0), &pen1 = pen(head, 1);
        EXPECT_EQ(text(getPenName(standard)), "Standard Pen");
        EXPECT_EQ(text(getPenName(pen1)), "Pen 1");
        // For head 0 the two addresses are the same record, so the comparison makes sense only
        // from head 1 on.
        if (head > 0) {
            EXPECT_NE(&standard, &pen(0, 0));  // every list has its own records
        }
        // The record's own head field is 0 in every list; it does not follow the list's index.
        EXPECT_EQ(standard.head, 0);

        // Despite the column names, both values concern the Standard Pen: the first is read from
        // it, the second is the expected number. The 64-bit type takes signed and unsigned fields
        // alike without narrowing.
        struct expectation {
            const char *field;
            int64_t standard, pen1;
        } table[] = {
            {"Power", standard.power, 75000},
            {"Frequency", standard.frequency, 50000},
            {"JSpeed", standard.jumpSpeed, 50000000},
            {"MSpeed", standard.markSpeed, 2500000},
            {"LOffDelay", standard.laserOffDelay, 210},
            {"LOnDelay", standard.laserOnDelay, 100},
            {"PDelay", standard.polygonDelay, 1},
            {"Spotsize", standard.spotSize, 1200},
            {"Colour", standard.colour, 0x0000E5},
            {"OffColour", standard.offColour, 0xD0D0FF},
            {"Flags", standard.flags, 1},
            {"JDelay", standard.jumpDelay, 350},
            {"MDelay", standard.markDelay, 175},
            {"PLengthN", standard.pulseLengthNs, 15000},
            {"PLength", standard.pulseLength, 15},
            {"FPK", standard.firstPulseKiller, 100000},
            {"simmerCurrent", standard.simmerCurrent, 60000},
            {"StdByPLength", standard.standbyPulseLength, 1000},
            {"StdByFreq", standard.standbyFrequency, 50000},
            {"sky", standard.skyActivationThreshold, 1000},
            {"fadeIn", standard.fadeInDistance, 3000},
            {"fadeOut", standard.fadeOutDistance, 3000},
            {"grey 6", standard.greyCurve[6], 2550},
            {"powerRampTime", standard.powerRampTime, 100000},
            {"MaxZIncr", standard.maxZIncrement, 1000},
            {"MaxZSpd", standard.maxZSpeed, 2500},
            {"jumpSpeedFactor", standard.jumpSpeedFactor, 1100},
            {"word 456", standard.reserved456, 1100},
            {"word 1304", standard.param1304, 100000},
        };
        for (const expectation &e : table) EXPECT_EQ(e.standard, e.pen1) << e.field;

        // Pen 1 is not a plain copy: the values from here to the grey curve differ from the
        // Standard Pen, for example 75000 against 50000 for the frequency. The last three, from
        // power on, are the same in both.
        EXPECT_EQ(pen1.frequency, 75000);
        EXPECT_EQ(pen1.jumpSpeed, 60000000);
        EXPECT_EQ(pen1.spotSize, 1000);
        EXPECT_EQ(pen1.colour, 0xE500E5u);
        EXPECT_EQ(pen1.offColour, 0xFFD0FFu);
        EXPECT_EQ(pen1.flags, PEN_FLAG_PILOT);
        EXPECT_EQ(pen1.skyActivationThreshold, 0);
        EXPECT_EQ(pen1.fadeInDistance, 0);
        EXPECT_EQ(pen1.greyCurve[3], 0);
        EXPECT_EQ(pen1.power, 75000);
        EXPECT_EQ(pen1.maxZSpeed, 2500);
        EXPECT_EQ(pen1.param1304, 100000);
        // The curve is linear in steps of 425, so entry 6 is 425 * 6 = 2550, the number in the
        // table above.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(standard.greyCurve[i], 425 * i);
        // A fatal check stops at the first non-zero entry instead of reporting each one of a large
        // table.
        for (int32_t v : standard.processControllerTable) ASSERT_EQ(v, 0);
    }
    EXPECT_EQ(getDefaultPenIndex(data), 0);
    EXPECT_EQ(getPilotPenIndex(data), 1);
}

TEST_F(ProjectDataTest, ResetSetsTheSettingsDefaults) {
    // Fills the settings with a non-zero pattern first, so a field the reset fails to write shows
    // up as 0x33 bytes and cannot pass for a default of 0.
    std::memset(&data->settings, 0x33, sizeof(data->settings));
    resetProjectData(data, false, nullptr);
    const projectSettings &s = data->settings;
    EXPECT_EQ(s.gridSizeX, 2000);
    EXPECT_EQ(s.gridSizeY, 2000);
    EXPECT_EQ(s.gridSizeZ, 0);
    EXPECT_EQ(s.backgroundColour, 0xFFFFFFu);
    EXPECT_EQ(s.workingAreaBorderColour, 0xFFB0B0u);
    EXPECT_EQ(s.settingsFlags, 0u);
    EXPECT_EQ(s.mainWindowX, 20);
    EXPECT_EQ(s.mainWindowHeight, 600);
    EXPECT_EQ(s.legacyDot.segments, 5u);
    EXPECT_EQ(s.legacyDot.radius, 310u);
    EXPECT_EQ(s.legacyDot.inner_radius, 10u);
    EXPECT_EQ(s.legacyDot.pitch, 125u);
    EXPECT_EQ(s.legacyFrequencyMax, 500000);
    EXPECT_EQ(s.legacyMarkSpeedMax, 1000000);
    EXPECT_EQ(s.fieldSizeX[0], 100000);
    // Only the first slot gets a field size, while the offsets below are set for every slot.
    EXPECT_EQ(s.fieldSizeX[1], 0);
    EXPECT_EQ(s.fieldSizeY[0], 100000);
    // Runs over the whole array size, so slots beyond the usable heads must receive defaults too.
    for (int i = 0; i < SKRV_HEAD_ARRAY_SIZE; ++i) {
        // Fields lie side by side in X, one field width of 100000 apart: head 0 starts at -50000,
        // head 1 at 50000, head 2 at 150000. The Y offset is the same for each.
        EXPECT_EQ(s.fieldOffsetX[i], -50000 + 100000 * i);
        EXPECT_EQ(s.fieldOffsetY[i], 50000);
        // The unset value is -1 because 0 is a usable bit number; for the port, 0 itself means
        // unset.
        EXPECT_EQ(s.pilotBit[i], -1);
        EXPECT_EQ(s.pilotPort[i], 0);
        EXPECT_EQ(s.correctionFactorY[i], 1000000);
        EXPECT_EQ(s.penFrequencyMax[i], 500000);
        EXPECT_EQ(s.jumpSpeedMin[i], 1);
        EXPECT_EQ(s.markSpeedMax[i], 1000000);
        EXPECT_EQ(s.multiheadFlags[i], 1u);
        EXPECT_EQ(s.pilotTimeoutMinutes[i], 0);
    }
    EXPECT_EQ(s.imageCaptureX, -50000);
    EXPECT_EQ(s.imageCaptureY, 37500);
    EXPECT_EQ(s.imageCaptureHeight, 100000);
    EXPECT_EQ(s.editingAreaSizeZ, 50000);
    EXPECT_EQ(s.editingAreaTop, 50000);
    EXPECT_EQ(s.editingAreaZ, 25000);
    EXPECT_EQ(s.editingAreaBorderColour, 0x902020u);
    EXPECT_EQ(s.meshColour, 0x323240u);
    EXPECT_EQ(s.supportMeshColour, 0x645000u);
    // The letter comes from the second index and the digit is the first index plus 2, so [0][3]
    // gives "D2" and [1][2] gives "C3". Entry 4 has no alias.
    EXPECT_EQ(text(readTextField(s.axisAlias[0][0], 32)), "A2");
    EXPECT_EQ(text(readTextField(s.axisAlias[0][3], 32)), "D2");
    EXPECT_EQ(text(readTextField(s.axisAlias[1][2], 32)), "C3");
    EXPECT_EQ(text(readTextField(s.axisAlias[1][4], 32)), "");
    for (int i = 0; i < SKRV_CUSTOM_DOT_COUNT; ++i) {
        const customDot &dot = s.customDots[i];
        EXPECT_EQ(dot.style, 0);
        EXPECT_EQ(dot.segments, 5u);
        EXPECT_EQ(dot.outerRadius, 310u);
        EXPECT_EQ(dot.innerRadius, 50u);
        EXPECT_EQ(dot.slope, 125u);
        EXPECT_EQ(text(readTextField(dot.name, sizeof(dot.name))), i == 0 ? "Default" : "");
    }
    EXPECT_EQ(s.confirmBit, 0);
    EXPECT_EQ(s.interlockBit, 0);
}

// The scanner, laser, motion and video names survive a reset; other settings go back to their
// defaults.
TEST_F(ProjectDataTest, ResetKeepsTheMainPluginChoicesOnly) {
    projectSettings &s = data->settings;
    writeTextField(s.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
    writeTextField(s.scannerControllerName[8], SKRV_NAME_FIELD_BYTES, "sim_scanner8");
    writeTextField(s.laserControllerName[3], SKRV_NAME_FIELD_BYTES, "sim_laser");
    writeTextField(s.motionControllerName[1], SKRV_NAME_FIELD_BYTES, "sim_motion");
    writeTextField(s.videoCaptureName, SKRV_NAME_FIELD_BYTES, "sim_video");
    // Z shifter and process controller names are plugin choices as well, but the reset has to
    // clear them.
    writeTextField(s.zShifterName[0], SKRV_NAME_FIELD_BYTES, "sim_zshift");
    writeTextField(s.processControllerName[2], SKRV_NAME_FIELD_BYTES, "sim_process");
    // Slot 9 lies past the last head, 8, so its name is cleared although scanner names are
    // otherwise kept.
    writeTextField(s.scannerControllerName[9], SKRV_NAME_FIELD_BYTES, "unused slot");
    s.pilotPort[0] = 4;
    s.fieldSizeX[0] = 163000;
    // The card information is stored outside the settings, so this checks that the reset reaches
    // it as well.
    data->cardInfo[2][7] = 9;

    resetProjectData(data, false, nullptr);

    auto name = [](const nameField &field) { return text(readTextField(field, SKRV_NAME_FIELD_BYTES)); };
    EXPECT_EQ(name(s.scannerControllerName[0]), "sim_scanner");
    EXPECT_EQ(name(s.scannerControllerName[8]), "sim_scanner8");
    EXPECT_EQ(name(s.laserControllerName[3]), "sim_laser");
    EXPECT_EQ(name(s.motionControllerName[1]), "sim_motion");
    EXPECT_EQ(name(s.videoCaptureName), "sim_video");
    EXPECT_EQ(name(s.zShifterName[0]), "");
    EXPECT_EQ(name(s.processControllerName[2]), "");
    EXPECT_EQ(name(s.scannerControllerName[9]), "");
    EXPECT_EQ(s.pilotPort[0], 0);
    EXPECT_EQ(s.fieldSizeX[0], 100000);
    EXPECT_EQ(data->cardInfo[2][7], 0);
}

TEST_F(ProjectDataTest, ResetCallsItsServicesInOrder) {
    calls.clear();
    events.clear();
    ASSERT_EQ(setResultCallback(recordEvent), RUVO_OK);
    projectServices.clearFileWatches = [] { calls.push_back("watches"); };
    projectServices.setLayerName = [](int layer, const wxString &name) {
        calls.push_back("layer " + std::to_string(layer) + " " + text(name));
    };
    projectServices.resetPrimaryPluginPanels = [] { calls.push_back("panels"); };
    // Reports failure after logging the path, which makes the reset go on to its next location and
    // reveals the search order.
    projectServices.loadDefaultSettings = [](projectData *, const wxString &path, engineInitData *) -> int {
        calls.push_back("load " + text(path));
        return RUVO_ERROR_OPEN_FILE;
    };
    projectServices.hasViewSwitcher = [] { return true; };
    projectServices.loadProcessProjects = [](int mask) { calls.push_back("process " + std::to_string(mask)); };

    resetProjectData(data, false, nullptr);
    EXPECT_EQ(calls.front(), "watches");
    // One call for the watches, ten for the layers and one for the panels make 12. Layer n is
    // therefore at calls[n + 1], and layers 2 to 8 are named one lower than their number.
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[1], "layer 0 Default layer");
    EXPECT_EQ(calls[2], "layer 1 Top layer");
    EXPECT_EQ(calls[3], "layer 2 Layer 1");
    EXPECT_EQ(calls[9], "layer 8 Layer 7");
    EXPECT_EQ(calls[10], "layer 9 Bottom layer");
    EXPECT_EQ(calls[11], "panels");
    EXPECT_TRUE(events.empty());  // no event without loadDefaults

    // No default file anywhere: the user's folder, then beside the engine
    // library (never the working folder); the event is still reported.
    calls.clear();
    resetProjectData(data, true, nullptr);
    // The 12 calls of a plain reset plus two failed load attempts. The process projects are not
    // loaded, since no default file was found.
    ASSERT_EQ(calls.size(), 14u);
    EXPECT_EQ(calls[12], "load " + modeltest::homePath(".skrvdefault"));
    // A result of 0 from rfind with start position 0 means the text begins with "load /", so the
    // path is absolute.
    EXPECT_EQ(calls[13].rfind("load /", 0), 0u);
    EXPECT_NE(calls[13], calls[12]);
    // The compared ending is 13 characters long, the slash included.
    EXPECT_EQ(calls[13].substr(calls[13].size() - 13), "/.skrvdefault");
    // One reset gives one event, even though two locations were tried.
    EXPECT_EQ(events, std::vector<int>{19});
    EXPECT_EQ(data->settings.gridSizeX, 2000);  // the built-in defaults stay

    // A found default file loads the process sub-projects.
    calls.clear();
    projectServices.loadDefaultSettings = [](projectData *, const wxString &path, engineInitData *) -> int {
        calls.push_back("load " + text(path));
        return RUVO_OK;
    };
    resetProjectData(data, true, nullptr);
    // Again 14 calls, but made up differently: the 12 basic ones, a single load and the process
    // call. The first file found ends the search.
    ASSERT_EQ(calls.size(), 14u);
    EXPECT_EQ(calls[13], "process 255");
    // The event log was not cleared in between, so it holds one entry from each of the two resets
    // that asked for defaults.
    EXPECT_EQ(events, (std::vector<int>{19, 19}));
    // The callback is global and TearDown does not touch it, so it has to be removed here or later
    // tests would still report to recordEvent.
    setResultCallback(nullptr);
}

// With an empty name field the result is built from the index plus 1, so index 4 reads "Scanhead
// 5".
TEST_F(ProjectDataTest, HeadNamesUseTheStoredNameOrTheHeadNumber) {
    EXPECT_EQ(text(getHeadName(data->settings, 4)), "Scanhead 5");
    EXPECT_EQ(text(getHeadName(data->settings, 0)), "Scanhead 1");
    writeTextField(data->settings.headName[2], 256, wxString::FromUTF8("Kopf links \xc3\xa4"));
    EXPECT_EQ(text(getHeadName(data->settings, 2)), "Kopf links \xc3\xa4");
    // A full 128-character field without a terminator is read whole.
    for (int i = 0; i < 256; i += 2) ruvo_util_put_be16(data->settings.headName[3] + i, 'x');
    // The field stores two-byte units with the high byte first, so 256 bytes hold 256 / 2 = 128
    // characters and leave no room for a terminator.
    EXPECT_EQ(getHeadName(data->settings, 3).length(), 128u);
}

// Head 0 stands in only while no card is open. Once head 3 has an open card, head 0 no longer
// counts as used.
TEST_F(ProjectDataTest, HeadInUseFollowsTheOpenCards) {
    struct scenario {
        int openHead;  // -1: none
        bool head0, head3, head5;
    } scenarios[] = {
        {-1, true, false, false},  // no card open at all: head 0 counts
        {3, false, true, false},   // only head 3 open
        {0, true, false, false},
    };
    for (const scenario &s : scenarios) {
        // The scenarios share one block, so the previous one's open card must be closed first.
        for (int32_t &state : data->cardState) state = 0;
        if (s.openHead >= 0) data->cardState[s.openHead] = 1;
        EXPECT_EQ(isHeadInUse(data, 0), s.head0) << s.openHead;
        EXPECT_EQ(isHeadInUse(data, 3), s.head3) << s.openHead;
        EXPECT_EQ(isHeadInUse(data, 5), s.head5) << s.openHead;
    }
    // An index past the last head and a null block both give false rather than an error.
    EXPECT_FALSE(isHeadInUse(data, 9));
    EXPECT_FALSE(isHeadInUse(nullptr, 0));
}

TEST_F(ProjectDataTest, PilotLaserOutputNeedsPortAndBit) {
    resetProjectData(data, false, nullptr);
    EXPECT_FALSE(hasPilotLaserOutput(data->settings));
    data->settings.pilotPort[6] = 2;  // bit still -1
    EXPECT_FALSE(hasPilotLaserOutput(data->settings));
    // Bit 0 is a valid output, so the check must compare against -1 and not treat 0 as missing.
    data->settings.pilotBit[6] = 0;
    EXPECT_TRUE(hasPilotLaserOutput(data->settings));
    // Takes head 6 out again, leaving slot 9 as the only complete pair of port and bit; it must be
    // ignored.
    data->settings.pilotPort[6] = 0;
    data->settings.pilotPort[9] = 2;  // beyond the nine heads
    data->settings.pilotBit[9] = 1;
    EXPECT_FALSE(hasPilotLaserOutput(data->settings));
}
class PenOperationsTest : public ProjectDataTest {
  protected:
    void SetUp() override {
        // Must come first, because it allocates the block that the reset fills.
        ProjectDataTest::SetUp();
        resetProjectData(data, false, nullptr);
    }
};

TEST_F(PenOperationsTest, DefaultAndPilotIndices) {
    EXPECT_EQ(getDefaultPenIndex(nullptr), 0);
    // Moves the default mark to pen 1 and removes the pilot mark. The pilot lookup falls back to
    // the default pen, and the default lookup falls back to index 0 when no pen is marked.
    pen(0, 0).flags = 0;
    pen(0, 1).flags = PEN_FLAG_DEFAULT;
    EXPECT_EQ(getDefaultPenIndex(data), 1);
    EXPECT_EQ(getPilotPenIndex(data), 1);  // no pilot pen: the default one
    pen(0, 1).flags = 0;
    EXPECT_EQ(getDefaultPenIndex(data), 0);
    EXPECT_EQ(getPilotPenIndex(data), 0);
    // Only list 0 counts.
    pen(3, 1).flags = PEN_FLAG_PILOT;
    EXPECT_EQ(getPilotPenIndex(data), 0);
}

TEST_F(PenOperationsTest, FindIndexIgnoresOnlyTheMarkBits) {
    // The clone belongs to no list, so the test has to release it; the deleter does so even when a
    // check fails.
    std::unique_ptr<penData, void (*)(penData *)> probe(clonePen(pen(0, 1)), releasePen);
    // Both mark bits now differ from those of pen 1, yet the pen must still be found.
    probe->flags = (pen(0, 1).flags & ~PEN_FLAG_PILOT) | PEN_FLAG_DEFAULT;
    probe->colour = 0x123456;  // not compared
    EXPECT_EQ(probe->findIndex(data), 1);
    EXPECT_EQ(pen(0, 1).findIndex(data), 1);  // the very record
    EXPECT_EQ(pen(5, 1).findIndex(data), 1);  // another list's copy: the equal pen of list 0
    probe->spotSize += 1;
    EXPECT_EQ(probe->findIndex(data), -1);
    // Restores the size so that the flag bit set next is the only remaining difference.
    probe->spotSize -= 1;
    probe->flags |= 0x2;
    EXPECT_EQ(probe->findIndex(data), -1);
    // Clearing the list drops only the pointers, so the records have to be released beforehand.
    for (penData *p : list(0)) releasePen(p);
    list(0).clear();
    EXPECT_EQ(probe->findIndex(data), -1);
}

TEST_F(PenOperationsTest, CopyParametersAndFindByColour) {
    // Zeroed at the start, so a parameter that still reads 0 after the copy was not transferred.
    penData target{};
    target.flags = PEN_FLAG_DEFAULT | PEN_FLAG_PILOT;
    target.colour = 7;
    pen(0, 1).flags = PEN_FLAG_PILOT | 0x100;
    copyPenParameters(target, pen(0, 1));
    EXPECT_EQ(target.frequency, 75000);
    EXPECT_EQ(target.spotSize, 1000);
    // The target loses its own two marks and does not take over the source's pilot mark; the other
    // flag, 0x100, is copied.
    EXPECT_EQ(target.flags, 0x100u);
    EXPECT_EQ(target.colour, 7u);
    EXPECT_EQ(target.jumpDelay, 0);  // only the first eight parameters

    // Red and blue are equal in this colour, so only the next check shows that red belongs in the
    // low byte.
    EXPECT_EQ(findPenByColour(0xE5, 0x00, 0xE5, data), 1);
    EXPECT_EQ(findPenByColour(0xE5, 0x00, 0x00, data), 0);  // 0x0000E5: red E5
    EXPECT_EQ(findPenByColour(1, 2, 3, data), -1);
}

TEST_F(PenOperationsTest, SetPenColourBlendsTheJumpColourTowardsTheBackground) {
    setPenColour(1, 0xE50000, data);
    EXPECT_EQ(pen(0, 1).colour, 0xE50000u);
    // Each channel is a quarter pen colour and three quarters background, rounded down: (229 + 3 *
    // 255) / 4 = 248.5 gives F8, and (0 + 3 * 255) / 4 = 191.25 gives BF.
    EXPECT_EQ(pen(0, 1).offColour, 0xF8BFBFu);
    // A black background adds nothing, so each channel is just a quarter of the pen's: 80, 40, 20
    // become 20, 10, 08 in hexadecimal.
    data->settings.backgroundColour = 0x000000;
    setPenColour(0, 0x804020, data);
    EXPECT_EQ(pen(0, 0).offColour, 0x201008u);
    setPenColour(5, 0x1, data);  // outside the list: nothing
    setPenColour(-1, 0x1, data);
}

TEST_F(PenOperationsTest, AddPenAppendsANamedColouredCopyToEveryList) {
    // Only list 0 is changed, yet every list's new pen must hold 77, so the default pen of list 0
    // is the source for all lists.
    pen(0, 0).processControllerTable[3] = 77;
    for (int i = 0; i < 20; ++i) {
        int32_t value = 1000 + i;
        // Writes the defaults 1000 to 1019 as consecutive four-byte integers; memcpy avoids
        // relying on the alignment of the section.
        std::memcpy(data->deviceRuntime.processControllers[2].section + PROCESS_SECTION_DEFAULTS + 4 * i, &value, 4);
    }
    wxString name;
    ASSERT_TRUE(addPen(&name, data));
    // The number is the list's size before the addition: two pens exist, so the new one is "Pen
    // 2".
    EXPECT_EQ(text(name), "Pen 2");
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        ASSERT_EQ(list(head).size(), 3u);
        const penData &added = pen(head, 2);
        EXPECT_EQ(text(getPenName(added)), "Pen 2");
        EXPECT_EQ(added.flags & (PEN_FLAG_DEFAULT | PEN_FLAG_PILOT), 0u);
        EXPECT_EQ(added.frequency, 50000);                      // a copy of the default pen
        EXPECT_EQ(added.processControllerTable[3], 77);         // kept
        // The table has 20 entries for each controller, so controller 2 covers 40 to 59.
        // Controller 3 starts at 60 and stays 0, as it was given no defaults.
        EXPECT_EQ(added.processControllerTable[2 * 20], 1000);  // filled from controller 2
        EXPECT_EQ(added.processControllerTable[2 * 20 + 19], 1019);
        EXPECT_EQ(added.processControllerTable[3 * 20], 0);
    }
    // The third pen of list 0: 0xE50000 with a jump colour of blue F8, green
    // BF, red BF on the white background; the other lists keep the copied
    // colour.
    EXPECT_EQ(pen(0, 2).colour, 0xE50000u);
    EXPECT_EQ(pen(0, 2).offColour, 0xF8BFBFu);
    EXPECT_EQ(pen(4, 2).colour, 0x0000E5u);

    // The fourth, fifth and sixth pens get fixed colours in this order.
    const uint32_t expected[] = {0xE5E500, 0x00B000, 0x00B0E5};
    for (uint32_t colour : expected) {
        ASSERT_TRUE(addPen(&name, data));
        EXPECT_EQ(pen(0, static_cast<int>(list(0).size()) - 1).colour, colour);
    }
    // Later colours are not fixed, so the test only checks that they fit in 24 bits. The seed
    // makes values drawn from std::rand repeatable.
    std::srand(7);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(addPen(&name, data));
        EXPECT_EQ(pen(0, static_cast<int>(list(0).size()) - 1).colour & ~0xFFFFFFu, 0u);
    }
    // The first pen, the three with fixed colours and these twenty bring the list from 2 to 26, so
    // the last name was formed at size 25.
    EXPECT_EQ(text(name), "Pen 25");
    EXPECT_EQ(list(8).size(), 26u);
}

TEST_F(PenOperationsTest, AddPenWithoutPensStartsFromTheStandardValues) {
    for (penList *l : data->penLists) {
        for (penData *p : *l) releasePen(p);
        l->clear();
    }
    wxString name;
    ASSERT_TRUE(addPen(&name, data));
    // The naming rule is unchanged: an empty list has size 0. Without a pen to copy, the values
    // are those of the Standard Pen, but with no mark set.
    EXPECT_EQ(text(name), "Pen 0");
    EXPECT_EQ(pen(0, 0).markSpeed, 2500000);
    EXPECT_EQ(pen(0, 0).colour, 0x0000E5u);
    EXPECT_EQ(pen(0, 0).flags, 0u);
    EXPECT_FALSE(addPen(&name, nullptr));
}

}  // namespace
