// Device plug-in choices: hidden plug-ins are neither shown nor chosen,
// stored names bind by base name, and storing never erases a plug-in that
// this machine lacks.
#include <gtest/gtest.h>

#include <cstring>

#include "marking/ExternalIOLib.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "settings/project/deviceChoice.h"

namespace {

// Checks the translation between positions in a choice list, plug-ins and stored names, first on a
// list with one hidden plug-in, then on the device slots of a project and without a list. The
// fixture fills the list and empties the name field before each of its tests; a test then stores a
// name and asks for its entry, or stores an entry and reads the name back. With three shown
// plug-ins the entries are 0 to 2 and "None" is 3, while -1 means no selection.
class DeviceChoices : public ::testing::Test {
  protected:
    // The files are added in reverse order, so the positions hold only if the list sorts them. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        // Sorted by name: laser, scanner, scanner (unusable), video.
        for (const char *file : {"sim_video.so", "sim_scanner.so", "sim_laser.so"})
            ASSERT_NE(list.addLib(wxString(SIM_PLUGIN_DIR) + "/" + file, 0, nullptr), nullptr) << file;
        // The hidden plug-in must land between shown ones: it takes list index 2, so the video
        // plug-in has index 3 but entry 2, and a mix-up of the two numberings shows.
        hidden = list.addLib(wxString(SIM_VARIANT_DIR) + "/sim_scanner_unusable.so", 0, nullptr);
        ASSERT_NE(hidden, nullptr);
        ASSERT_LT(hidden->getCapabilities(), 0);
        ASSERT_EQ(list.size(), 4u);
        ASSERT_EQ(list.at(2), hidden);
        std::memset(field, 0, sizeof field);
    }
    void store(const wxString &name) { writeTextField(field, sizeof field, name); }
    wxString stored() const { return readTextField(field, sizeof field); }

    ExternalIOLibs list;
    ExternalIOLib *hidden = nullptr;
    // The array has no initialiser; SetUp() zeroes it, so that a test starts with an empty name.
    uint8_t field[SKRV_NAME_FIELD_BYTES];
};

TEST_F(DeviceChoices, HiddenPluginIsNotShownAndEntriesMapPastIt) {
    const wxArrayString entries = deviceChoiceEntries(&list, "None");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "Simulated laser controller");
    EXPECT_EQ(entries[1], "Simulated scanner card");
    EXPECT_EQ(entries[2], "Simulated video capture");
    EXPECT_EQ(entries[3], "None");

    // The stored plug-in behind the hidden one is found at its shown entry.
    store("dadaroruvud\\sim_video.dll");
    // Folder, backslash and the .dll ending play no part in the match, so a name stored on Windows
    // finds the .so here.
    EXPECT_EQ(deviceChoiceEntryOf(&list, field), 2);
    // The entry after the hidden one stores the plug-in shown there.
    storeDeviceChoice(&list, 2, field);
    EXPECT_EQ(deviceLibBaseName(stored()), "sim_video");
    storeDeviceChoice(&list, 1, field);
    EXPECT_EQ(deviceLibBaseName(stored()), "sim_scanner");
    EXPECT_TRUE(deviceChoiceIsNone(&list, 3));
    EXPECT_FALSE(deviceChoiceIsNone(&list, 2));
    // Entry 4 lies one past "None" and -1 before the list; both must give null rather than reach
    // outside it.
    EXPECT_EQ(deviceChoicePlugin(&list, 4), nullptr);
    EXPECT_EQ(deviceChoicePlugin(&list, -1), nullptr);

    // A stored name of the hidden plug-in selects nothing.
    store("sim_scanner_unusable");
    EXPECT_EQ(deviceChoiceEntryOf(&list, field), -1);
}

TEST_F(DeviceChoices, NoneStoresEmptyAndAMissingPluginSurvivesAStore) {
    store("sim_scanner");
    storeDeviceChoice(&list, 3, field);  // "None"
    EXPECT_EQ(stored(), "");

    store("C:\\Program Files\\x\\dadaroruvud\\rtc_card.dll");
    const int entry = deviceChoiceEntryOf(&list, field);
    EXPECT_EQ(entry, -1);
    // Passing the -1 straight back must leave the field as it is, otherwise confirming an
    // untouched choice would lose the name of the absent card.
    storeDeviceChoice(&list, entry, field);  // untouched choice
    EXPECT_EQ(stored(), "C:\\Program Files\\x\\dadaroruvud\\rtc_card.dll");

    store("");
    // An empty name gives -1, not entry 3, although storing entry 3 is what writes an empty name.
    EXPECT_EQ(deviceChoiceEntryOf(&list, field), -1);
}

// The name is shortened in steps. The 108-character path drops to its last folder and file, 26
// characters; in the last case folder and file together are still 164, so the file name of 73
// remains.
TEST(DeviceChoiceNames, LongPathsKeepTheirFileName) {
    const wxString shortPath = "/opt/skrv/dadaroruvud/sim_scanner.so";
    EXPECT_EQ(storedDeviceName(shortPath), shortPath);
    const wxString longPath = "/" + wxString('x', 80) + "/dadaroruvud/sim_scanner.so";
    EXPECT_EQ(storedDeviceName(longPath), "dadaroruvud/sim_scanner.so");
    EXPECT_EQ(storedDeviceName("/" + wxString('y', 90) + "/" + wxString('z', 70) + ".so"), wxString('z', 70) + ".so");
}

TEST(DeviceSlots, StoringAChoiceReopensThatSlotWithItsName) {
    loadDevicePluginsFrom(wxString::FromUTF8(SIM_PLUGIN_DIR), nullptr);
    projectData *data = allocProjectData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(initProjectData(nullptr, data), RUVO_OK);
    // One laser plug-in plus "None" makes two entries, so below entry 0 is the plug-in and entry 1
    // is "None".
    ASSERT_EQ(deviceChoiceEntries(deviceSlotList(DEVICE_SLOT_LASER), "None").size(), 2u);

    EXPECT_TRUE(storeDeviceAndReopen(data, DEVICE_SLOT_LASER, 3, 0));
    EXPECT_EQ(deviceLibBaseName(readTextField(data->settings.laserControllerName[3], SKRV_NAME_FIELD_BYTES)),
              "sim_laser");
    EXPECT_EQ(data->deviceRuntime.laserControllers[3].kind, DEVICE_PLUGIN_LASER);
    EXPECT_EQ(data->deviceRuntime.laserControllers[0].kind, 0u);  // only slot 3
    EXPECT_TRUE(storeDeviceAndReopen(data, DEVICE_SLOT_ZSHIFTER, 2, 0));
    EXPECT_EQ(data->deviceRuntime.zShifters[2].kind, DEVICE_PLUGIN_ZSHIFTER);
    EXPECT_TRUE(storeDeviceAndReopen(data, DEVICE_SLOT_PROCESS, 1, 0));
    EXPECT_EQ(data->deviceRuntime.processControllers[1].kind, DEVICE_PLUGIN_PROCESS);

    // No selection keeps the name and opens it again; "None" empties and closes.
    EXPECT_TRUE(storeDeviceAndReopen(data, DEVICE_SLOT_LASER, 3, -1));
    // The result tells whether the slot holds an open device afterwards, so a successful change to
    // "None" returns false.
    EXPECT_FALSE(storeDeviceAndReopen(data, DEVICE_SLOT_LASER, 3, 1));
    EXPECT_EQ(readTextField(data->settings.laserControllerName[3], SKRV_NAME_FIELD_BYTES), "");
    EXPECT_EQ(data->deviceRuntime.laserControllers[3].kind, 0u);
    // SKRV_HEAD_COUNT is the first index past the last slot and has to be refused.
    EXPECT_FALSE(storeDeviceAndReopen(data, DEVICE_SLOT_LASER, SKRV_HEAD_COUNT, 0));

    // The devices opened for the project come from the plug-ins, so the project is released first
    // and the plug-ins last.
    releaseProjectData(data);
    freeProjectData(data);
    releaseDevicePlugins();
}

TEST(DeviceChoicesWithoutList, OnlyNoneAndNothingChanges) {
    const wxArrayString entries = deviceChoiceEntries(nullptr, "None");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(deviceChoiceIsNone(nullptr, 0));
    uint8_t field[SKRV_NAME_FIELD_BYTES] = {};
    writeTextField(field, sizeof field, "sim_scanner");
    EXPECT_EQ(deviceChoiceEntryOf(nullptr, field), -1);
    // Without a list, entry 0 is "None", so this store empties the name.
    storeDeviceChoice(nullptr, 0, field);
    EXPECT_EQ(readTextField(field, sizeof field), "");
}

}  // namespace
