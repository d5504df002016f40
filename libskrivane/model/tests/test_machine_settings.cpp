// The machine-settings file: record layout, save and load, the backup, the
// operating-time count and the hidden-menu ids.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>

#include "model/machineSettings.h"
#include "model/projectData.h"
#include "modelTestEnv.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"

namespace {

// Runs during static initialisation, before the tests start; the variable exists just to make the
// call happen. GoogleTest takes ownership of the environment and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("machine_settings"));

// Gives each test a clean start: no settings file, no backup, no hidden menu ids, a record with
// default values and no project data. Tests that need a file write it themselves, either with
// saveMachineSettings or as raw bytes from image().
class MachineSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set anew each time because one of the tests switches to another file name.
        machineSettingsFileName = ".skrvui";
        hiddenMenuIds.clear();
        // The result is ignored on purpose: the file is usually not there yet.
        std::remove(path().c_str());
        std::remove(backup().c_str());
        // Plain new leaves the members without values; the reset on the next line is what makes
        // the record usable.
        settings.reset(new machineSettings);
        resetMachineSettings(settings.get());
        // Without project data a save adds no operating time, so records and files can be compared
        // byte for byte.
        projectDataPtr = nullptr;
    }
    void TearDown() override { projectDataPtr = nullptr; }

    static std::string path() { return modeltest::homePath(".skrvui"); }
    // The backup's name is the file's name with "bk" appended, in the same folder.
    static std::string backup() { return modeltest::homePath(".skrvuibk"); }

    // A saved file image with one field changed.
    static std::vector<uint8_t> image(void (*change)(machineSettings &)) {
        // Starts from the defaults, so the marker is 0 unless the change sets it. The change is a
        // plain function pointer, which means that only lambdas without captures can be passed.
        std::unique_ptr<machineSettings> s(new machineSettings);
        resetMachineSettings(s.get());
        change(*s);
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(s.get());
        return std::vector<uint8_t>(bytes, bytes + sizeof(machineSettings));
    }

    std::unique_ptr<machineSettings> settings;
};

// A field inserted or resized in the middle shifts all that follow, and files already saved would
// be read into the wrong fields. The last entry, the record's size, also catches growth at the
// end. Gaps between entries give array sizes: 8644 - 8244 = 400 bytes is a list of 100 four-byte
// ids, and 12824 - 10448 = 2376 bytes is room for 27 maintenance records of 88 bytes.
TEST(MachineSettingsLayout, FieldsSitAtTheirFileOffsets) {
    // The file is the record's memory image: the offsets are the format.
    struct field {
        size_t offset, expected;
    } fields[] = {
        {offsetof(machineSettings, flags), 0},
        {offsetof(machineSettings, penWizardMatrixSize), 50},
        {offsetof(machineSettings, penWizardParam2), 53},
        {offsetof(machineSettings, mainWindowX), 80},
        {offsetof(machineSettings, processInfoGeometry), 120},
        {offsetof(machineSettings, outerSashPosition), 440},
        {offsetof(machineSettings, factoryLinkFlags), 712},
        {offsetof(machineSettings, startCounter), 716},
        {offsetof(machineSettings, hermesPreviousHost), 720},
        {offsetof(machineSettings, hermesNextPort), 1236},
        {offsetof(machineSettings, transportFinishedDistance), 1244},
        {offsetof(machineSettings, language), 1252},
        {offsetof(machineSettings, mqttBroker), 1276},
        {offsetof(machineSettings, mqttPort), 1532},
        {offsetof(machineSettings, mqttTopicBase), 1536},
        {offsetof(machineSettings, projectorX), 1800},
        {offsetof(machineSettings, projectionFlags), 1840},
        {offsetof(machineSettings, lastStorageName), 1844},
        {offsetof(machineSettings, sendFullDataToAllCards), 2144},
        {offsetof(machineSettings, lastPreset), 2649},
        {offsetof(machineSettings, mqttUser), 2916},
        {offsetof(machineSettings, mqttPassword), 3172},
        {offsetof(machineSettings, recentProjects), 3428},
        {offsetof(machineSettings, hiddenMenuIds1), 8244},
        {offsetof(machineSettings, hiddenMenuIds2), 8644},
        {offsetof(machineSettings, toolbarColour), 9044},
        {offsetof(machineSettings, lastProjectPath), 9048},
        {offsetof(machineSettings, maintenance), 10448},
        {offsetof(machineSettings, maintenance) + 5 * sizeof(maintenanceRecord), 10448 + 5 * 88},
        {offsetof(machineSettings, maintenanceDialogX), 12824},
        {offsetof(machineSettings, operatingSeconds), 12832},
        {offsetof(machineSettings, pilotSeconds), 12840},
        {offsetof(machineSettings, marker), 12844},
        {offsetof(machineSettings, customProgramPath), 12848},
        {offsetof(machineSettings, customProgramText), 19848},
        {offsetof(machineSettings, customProgramFlags), 20648},
        {sizeof(machineSettings), 20672},
    };
    for (const field &f : fields) EXPECT_EQ(f.offset, f.expected);
}

TEST_F(MachineSettingsTest, DefaultsAreZeroButTheToolbarColour) {
    // A non-zero fill makes a byte that the reset skips show up, padding included.
    std::memset(settings.get(), 0x5A, sizeof(machineSettings));
    resetMachineSettings(settings.get());
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(settings.get());
    for (size_t i = 0; i < sizeof(machineSettings); ++i)
        if (i < 9044 || i >= 9048) {
            // Bytes 9044 to 9047 are left out: they hold the toolbar colour, the one default that
            // is not zero.
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
        }
    EXPECT_EQ(settings->toolbarColour, 0x00FACDCDu);
}

TEST_F(MachineSettingsTest, MissingFileIsAFirstStartWithDefaults) {
    // A value that must vanish: loading without a file resets the caller's record instead of
    // leaving it as it was.
    settings->startCounter = 7;
    // False means that no settings file was found, not that loading failed; the record is usable
    // either way.
    EXPECT_FALSE(loadMachineSettings(settings.get(), false));
    EXPECT_EQ(settings->startCounter, 0);
    EXPECT_EQ(settings->toolbarColour, MACHINE_TOOLBAR_COLOUR_DEFAULT);
}

TEST_F(MachineSettingsTest, SaveAndLoadRoundTrip) {
    settings->startCounter = 41;
    settings->mainWindowWidth = 1234;
    settings->language[0] = 'd';
    settings->language[1] = 'e';
    // The first character stays 0, so code that copied the password as a string would lose this
    // one. The record has to travel as raw bytes.
    settings->mqttPassword[1] = 'x';
    settings->customProgramFlags[4] = -3;
    settings->maintenance[10].flags = MAINTENANCE_FLAGS_ALLOWED;
    // Larger than 32 bits can hold, so a counter cut to 32 bits would not survive the round trip.
    settings->maintenance[10].hourCounter2 = 1234567890123LL;
    ASSERT_EQ(saveMachineSettings(nullptr, settings.get()), RUVO_OK);

    // Both files hold the image, with the marker, readable by the owner only
    // (the record holds the MQTT password).
    EXPECT_EQ(modeltest::readBytes(path()).size(), 20672u);
    // The two are equal because no init record was passed. With operating time being counted, the
    // backup could be a second ahead of the file.
    EXPECT_EQ(modeltest::readBytes(backup()), modeltest::readBytes(path()));
    EXPECT_EQ(modeltest::permissions(path()), 0600u);
    EXPECT_EQ(modeltest::permissions(backup()), 0600u);
    // Saving stamps the marker into the caller's record too, not just into the file. The
    // comparison of both records below relies on that.
    EXPECT_EQ(settings->marker, MACHINE_SETTINGS_MARKER);

    std::unique_ptr<machineSettings> loaded(new machineSettings);
    // Garbage beforehand proves that loading fills the whole record.
    std::memset(loaded.get(), 0x77, sizeof(machineSettings));
    EXPECT_TRUE(loadMachineSettings(loaded.get(), false));
    EXPECT_EQ(std::memcmp(loaded.get(), settings.get(), sizeof(machineSettings)), 0);
}

TEST_F(MachineSettingsTest, TheFileNameFollowsTheStartKeyGlobal) {
    machineSettingsFileName = ".skrvui-line2";
    EXPECT_TRUE(getMachineSettingsPath().EndsWith("/.skrvui-line2"));
    ASSERT_EQ(saveMachineSettings(nullptr, settings.get()), RUVO_OK);
    EXPECT_EQ(modeltest::readBytes(modeltest::homePath(".skrvui-line2bk")).size(), 20672u);
    // SetUp removes only the files with the default name, so this test has to clear away its own.
    std::remove(modeltest::homePath(".skrvui-line2").c_str());
    std::remove(modeltest::homePath(".skrvui-line2bk").c_str());
}

TEST_F(MachineSettingsTest, DamagedImagesFallBackToTheBackupOrTheDefaults) {
    auto good = image([](machineSettings &s) {
        s.marker = MACHINE_SETTINGS_MARKER;
        s.startCounter = 99;
    });
    auto badMarker = image([](machineSettings &s) {
        s.marker = 0x12345678;
        s.startCounter = 1;
    });
    auto badMaintenance = image([](machineSettings &s) {
        s.marker = MACHINE_SETTINGS_MARKER;
        s.maintenance[5].flags = 0x08;  // not among the allowed bits
        s.startCounter = 2;
    });
    auto neverSaved = image([](machineSettings &s) { s.startCounter = 3; });  // marker 0

    // The start counter tells where the settings came from: 99 is the backup, 3 the file itself
    // and 0 the defaults. 1 or 2 would mean that a damaged image got through.
    struct scenario {
        const char *what;
        const std::vector<uint8_t> *file;
        const std::vector<uint8_t> *bak;  // null: no backup
        int expectedCounter;
    } scenarios[] = {
        {"marker 0 is accepted", &neverSaved, &good, 3},
        {"damaged marker uses the backup", &badMarker, &good, 99},
        {"maintenance bit 0x08 uses the backup", &badMaintenance, &good, 99},
        {"both damaged give the defaults", &badMarker, &badMaintenance, 0},
        {"damaged without a backup gives the defaults", &badMarker, nullptr, 0},
    };
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        modeltest::writeBytes(path(), *s.file);
        // Needed for the rows with a null backup, which would otherwise find the one left by the
        // row before.
        std::remove(backup().c_str());
        if (s.bak) modeltest::writeBytes(backup(), *s.bak);
        // True even when both images are damaged and the defaults are used: the file was there, so
        // this is not a first start.
        EXPECT_TRUE(loadMachineSettings(settings.get(), false));
        EXPECT_EQ(settings->startCounter, s.expectedCounter);
        // Whatever the source, the caller ends up with a record that passes the validity check.
        EXPECT_TRUE(isMachineSettingsValid(settings.get()));
    }
}

// Every save writes the whole record, so a shorter file was cut off: its
// zeros would pass the checks as settings, and the backup is taken instead.
// A cut file is reported on a line of its own; an empty file holds no
// settings at all (it only says the computer has seen a start) and is
// passed over without a word.
TEST_F(MachineSettingsTest, EmptyOrShortFilesUseTheBackup) {
    auto good = image([](machineSettings &s) {
        s.marker = MACHINE_SETTINGS_MARKER;
        s.startCounter = 99;
    });
    auto cut = image([](machineSettings &s) {
        s.marker = MACHINE_SETTINGS_MARKER;
        s.startCounter = 12;
    });
    // The start counter at offset 716 survives the cut, while the marker at 12844 is lost. Filled
    // up with zeros, this file would pass as one with marker 0 and give 12, a value that no row
    // expects.
    cut.resize(1000);
    // Its counter is 99 like the backup's, so in this row the printed line is what shows that the
    // file was turned down.
    auto oneShort = good;
    oneShort.pop_back();
    const std::vector<uint8_t> empty;
    const std::string size = std::to_string(sizeof(machineSettings));
    // The message ends in a carriage return and a line feed. Where both files are cut, the line
    // for the file comes before the one for the backup.
    const std::string cutLine = "Read only 1000 of " + size + " bytes from " + path() + "\r\n";

    struct scenario {
        const char *what;
        const std::vector<uint8_t> *file;
        const std::vector<uint8_t> *bak;  // null: no backup
        int expectedCounter;
        std::string printed;
    } scenarios[] = {
        {"empty file", &empty, &good, 99, ""},
        {"empty file and empty backup give the defaults", &empty, &empty, 0, ""},
        {"empty file without a backup gives the defaults", &empty, nullptr, 0, ""},
        {"file cut after 1000 bytes", &cut, &good, 99, cutLine},
        {"file one byte short", &oneShort, &good, 99,
         "Read only " + std::to_string(sizeof(machineSettings) - 1) + " of " + size + " bytes from " + path() + "\r\n"},
        {"cut file and cut backup give the defaults", &cut, &cut, 0,
         cutLine + "Read only 1000 of " + size + " bytes from " + backup() + "\r\n"},
        {"cut file without a backup gives the defaults", &cut, nullptr, 0, cutLine},
        {"cut file and empty backup give the defaults", &cut, &empty, 0, cutLine},
    };
    for (const scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        modeltest::writeBytes(path(), *s.file);
        std::remove(backup().c_str());
        if (s.bak) modeltest::writeBytes(backup(), *s.bak);
        // Clears what the row before loaded, so a counter of 99 cannot be carried over.
        resetMachineSettings(settings.get());
        ::testing::internal::CaptureStdout();
        const bool opened = loadMachineSettings(settings.get(), true);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), s.printed);
        EXPECT_TRUE(opened);  // not a first start
        EXPECT_EQ(settings->startCounter, s.expectedCounter);
        // The colour sits at offset 9044, behind the cut at 1000 bytes. A record filled up with
        // zeros would show 0 here.
        EXPECT_EQ(settings->toolbarColour, MACHINE_TOOLBAR_COLOUR_DEFAULT);
    }
}

// A FIFO in place of the file or its backup is no settings file; start-up
// goes on at once instead of waiting for a writer.
TEST_F(MachineSettingsTest, FifosAreNotReadAndNeverWaitedOn) {
    // The callback turns the result into a number: 1 for a settings file found, 0 for a first
    // start.
    int rc = modeltest::readFromFifo(
        path(), [this](const std::string &) { return loadMachineSettings(settings.get(), true) ? 1 : 0; });
    EXPECT_EQ(rc, 0);  // no settings file: a first start

    auto badMarker = image([](machineSettings &s) {
        s.marker = 0x12345678;
        s.startCounter = 5;
    });
    // A regular file with a damaged marker sends the load on to the backup, which is where the
    // FIFO stands this time.
    modeltest::writeBytes(path(), badMarker);
    rc = modeltest::readFromFifo(
        backup(), [this](const std::string &) { return loadMachineSettings(settings.get(), true) ? 1 : 0; });
    // The settings file itself was there, so this is not a first start although nothing could be
    // taken from it.
    EXPECT_EQ(rc, 1);
    // The defaults, and not the 5 from the damaged image.
    EXPECT_EQ(settings->startCounter, 0);
}

TEST_F(MachineSettingsTest, HiddenMenuListsEndAtZeroOrAfterOneHundred) {
    auto bytes = image([](machineSettings &s) {
        // Fills the list to its last place with 5000 to 5099, leaving no room for a closing zero;
        // reading has to stop at the list's size.
        for (int i = 0; i < HIDDEN_MENU_LIST_SIZE; ++i) s.hiddenMenuIds1[i] = 5000 + i;
        s.hiddenMenuIds2[0] = 42;
        s.hiddenMenuIds2[1] = 0;
        s.hiddenMenuIds2[2] = 43;  // behind the end of the list
    });
    // The marker is still 0 here, which loading accepts.
    modeltest::writeBytes(path(), bytes);
    EXPECT_TRUE(loadMachineSettings(settings.get(), false));
    // 100 ids from the full first list and one from the second, which ends at its zero.
    EXPECT_EQ(hiddenMenuIds.size(), 101u);
    EXPECT_TRUE(hiddenMenuIds.count(5000) && hiddenMenuIds.count(5099) && hiddenMenuIds.count(42));
    EXPECT_FALSE(hiddenMenuIds.count(43));
}

TEST_F(MachineSettingsTest, OperatingTimeIsCountedBySavesOnly) {
    std::unique_ptr<projectData, void (*)(projectData *)> project(allocProjectData(), freeProjectData);
    // Counting needs project data as well as an init record, and the fixture starts without any.
    projectDataPtr = project.get();
    engineInitData init;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));

    // 100 s since the last count: the file gets them, the backup written
    // right after adds only what passed in between.
    setOperatingTimeStamp(now - 100);
    ASSERT_EQ(saveMachineSettings(&init, settings.get()), RUVO_OK);
    // Taken after the save, so it bounds the count from above: if the save took one second, 101 is
    // still correct.
    const int64_t saved = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(settings->operatingSeconds, 100u);
    EXPECT_LE(settings->operatingSeconds, static_cast<uint32_t>(100 + saved - now));
    machineSettings onDisk;
    auto bytes = modeltest::readBytes(path());
    std::memcpy(&onDisk, bytes.data(), sizeof(onDisk));
    // The time has to be added before the record is written; added afterwards, it would be in
    // memory but missing from the file.
    EXPECT_GE(onDisk.operatingSeconds, 100u);

    // A save in the same second adds nothing (one second when the clock
    // ticked in between).
    const uint32_t counted = settings->operatingSeconds;
    setOperatingTimeStamp(static_cast<int64_t>(std::time(nullptr)));
    // Read back so that the next check can compare the growth of the count with the movement of
    // the stamp. The two must agree exactly, whether or not the clock ticked.
    const int64_t stamp = getOperatingTimeStamp();
    ASSERT_EQ(writeMachineSettingsFile(&init, settings.get(), path()), RUVO_OK);
    EXPECT_EQ(settings->operatingSeconds, counted + static_cast<uint32_t>(getOperatingTimeStamp() - stamp));
    const uint32_t countedLast = settings->operatingSeconds;

    // Host bit 0x20 of showUI2, no init record, or no project data: no count.
    init.showUI2 = 0x20;
    // Leaves at least 500 seconds waiting, so a save that counted by mistake would be plain to
    // see.
    setOperatingTimeStamp(now - 500);
    ASSERT_EQ(saveMachineSettings(&init, settings.get()), RUVO_OK);
    ASSERT_EQ(saveMachineSettings(nullptr, settings.get()), RUVO_OK);
    // Clears the bit again, so that the missing project data is the only thing left to stop the
    // count.
    init.showUI2 = 0;
    projectDataPtr = nullptr;
    ASSERT_EQ(saveMachineSettings(&init, settings.get()), RUVO_OK);
    EXPECT_EQ(settings->operatingSeconds, countedLast);
    // The stamp stays put as well: a save that does not count leaves the waiting time for a later
    // one that does.
    EXPECT_EQ(getOperatingTimeStamp(), now - 500);
}

TEST_F(MachineSettingsTest, LoadStartsTheOperatingTimeClock) {
    // An impossible old stamp. There is no file in this test, so the clock has to start even when
    // loading finds nothing.
    setOperatingTimeStamp(0);
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    loadMachineSettings(settings.get(), false);
    EXPECT_GE(getOperatingTimeStamp(), before);
    EXPECT_LE(getOperatingTimeStamp(), static_cast<int64_t>(std::time(nullptr)));
}

TEST_F(MachineSettingsTest, FailedWriteLeavesFileAndBackupAsTheyWere) {
    // The first save creates a good file and backup; the failing one must leave both with this 5.
    settings->startCounter = 5;
    ASSERT_EQ(saveMachineSettings(nullptr, settings.get()), RUVO_OK);
    const auto before = modeltest::readBytes(path());
    const auto backupBefore = modeltest::readBytes(backup());

    settings->startCounter = 6;
    {
        // 4096 bytes is less than the 20672 of the record, so the write starts and then breaks
        // off. The limit ends with the block, before the files are read back.
        modeltest::fileSizeLimit limit(4096);  // the disk fills up mid-write
        EXPECT_EQ(saveMachineSettings(nullptr, settings.get()), RUVO_ERROR_WRITE_FILE);
    }
    EXPECT_EQ(modeltest::readBytes(path()), before);
    // The backup must not be touched once writing the file has failed, or a good copy would be
    // lost along with it.
    EXPECT_EQ(modeltest::readBytes(backup()), backupBefore);
    // No temporary file is left behind.
    for (const auto &entry : std::filesystem::directory_iterator(modeltest::homeDir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // A folder that cannot hold the file gives the create code.
    EXPECT_EQ(writeMachineSettingsFile(nullptr, settings.get(), modeltest::homePath("no/such/folder/.skrvui")),
              RUVO_ERROR_CREATE_FILE);
}

TEST_F(MachineSettingsTest, HiddenMenuFileTakesDecimalLinesInAnyEncoding) {
    const std::string file = modeltest::homePath("skrvmenu.oem");
    // Seven lines: "1042", "abc", " 7 ", "12x", "-3", an empty one and "9" without a line end.
    // Blanks around a number are allowed, but a line with anything else in it is dropped whole, so
    // "12x" does not count as 12.
    modeltest::writeBytes(file, {'1', '0',  '4', '2', '\r', '\n', 'a', 'b', 'c',  '\n', ' ', '7',
                                 ' ', '\n', '1', '2', 'x',  '\n', '-', '3', '\n', '\n', '9'});
    std::set<int> ids;
    EXPECT_TRUE(loadHiddenMenuFileAt(file, ids));
    EXPECT_EQ(ids, (std::set<int>{1042, 7, -3, 9}));

    // UTF-16LE with its byte-order mark, as a Windows editor saves it.
    std::vector<uint8_t> utf16 = {0xFF, 0xFE};
    // For these characters a UTF-16LE unit is the character's own byte followed by a zero.
    for (char c : std::string("2001\r\n2002\r\n")) {
        utf16.push_back(static_cast<uint8_t>(c));
        utf16.push_back(0);
    }
    modeltest::writeBytes(file, utf16);
    // Without this the ids of the first file could still be in the set and spoil the comparison.
    ids.clear();
    EXPECT_TRUE(loadHiddenMenuFileAt(file, ids));
    EXPECT_EQ(ids, (std::set<int>{2001, 2002}));

    ids.clear();
    // A missing file is told by the result alone, and the set stays as it was.
    EXPECT_FALSE(loadHiddenMenuFileAt(modeltest::homePath("missing.oem"), ids));
    EXPECT_TRUE(ids.empty());
}

}  // namespace
