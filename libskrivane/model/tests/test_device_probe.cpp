// Probing the device plug-ins a project names, with the simulated devices
// and a test scanner card: working areas in millimetres and micrometres, the
// configuration of a new head, missing plug-ins, what element plug-ins learn
// of heads and axes, the commands that follow head 0's card, the heads given
// to the cards, and the probing after a project is loaded.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "entityTestEnv.h"
#include "marking/ExternalIOLib.h"
#include "marking/deviceProbe.h"
#include "model/files/drvxProject.h"
#include "model/files/projectChunkSettings.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "probeTestControl.h"
#include "ruvo_device.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "skrvtest/paths.h"

using namespace entitytest;

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Filled by the enableCommand link that SetUp installs. Reading with [] adds a missing id as
// false, so a test that expects no calls clears the map and checks empty() instead.
std::map<int, bool> commandStates;
int motionPageUpdates = 0;

// Gives each test its own plug-in folders, filled with simulated devices, a probe card and a probe
// element plug-in. The two probe plug-ins record what they are called with in a state of their
// own, which card and element point to, so tests can see both what reached a plug-in and what the
// project kept.
class ProbeTest : public TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::path(skrvtest::outDir("device_probe")) / info->name();
        fs::remove_all(base);
        fs::create_directories(base / "dadaroruvud");
        fs::create_directories(base / "addplugins");
        for (const char *kind : {"scanner", "laser", "zshifter", "motion", "video", "process"})
            fs::copy_file(fs::path(SIM_PLUGIN_DIR) / (std::string("sim_") + kind + ".so"),
                          base / "dadaroruvud" / (std::string("sim_") + kind + ".so"));
        fs::copy_file(PROBE_CARD_PLUGIN, base / "dadaroruvud" / "probe_card.so");
        fs::copy_file(PROBE_ELEMENT_PLUGIN, base / "addplugins" / "probe_element.so");
        unsetenv(PROBE_CARD_MILLIMETRES);
        engine.showUI = 0;
        loadDevicePluginsFrom(wxString::FromUTF8((base / "dadaroruvud").c_str()), nullptr);
        createElementPluginLists(project, &engine, wxString::FromUTF8(base.c_str()));
        commandStates.clear();
        motionPageUpdates = 0;
        deviceProbeLinks.enableCommand = [](int id, bool enable) { commandStates[id] = enable; };
        deviceProbeLinks.updateMotionPage = [] { ++motionPageUpdates; };
        // Works only after both load calls above, since stateOf finds a library only if it is
        // already loaded.
        card = stateOf(base / "dadaroruvud" / "probe_card.so");
        element = stateOf(base / "addplugins" / "probe_element.so");
        ASSERT_NE(card, nullptr);
        ASSERT_NE(element, nullptr);
        // Counters start at zero after loading, so a test's first creation or configuration is at
        // index 0.
        std::memset(card, 0, sizeof(*card));
        std::memset(element, 0, sizeof(*element));
    }
    void TearDown() override {
        // Puts back the default links, so later probes do not call into this test's counters. The
        // base fixture is torn down while the plug-ins are still loaded; card and element must not
        // be used once they are released.
        deviceProbeLinks = deviceProbeServices{};
        TreeTest::TearDown();
        releaseElementPluginLists();
        releaseDevicePlugins();
    }

    // RTLD_NOLOAD yields a handle only for a library that is already loaded, yet it still adds a
    // reference, which dlclose gives back. The function stays callable as long as the plug-in
    // lists keep the library loaded. Returns null if the library is not loaded or does not export
    // probe_state.
    static probeTestState *stateOf(const fs::path &library) {
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return nullptr;
        auto fn = reinterpret_cast<probe_state_fn>(dlsym(handle, "probe_state"));
        dlclose(handle);
        return fn ? fn() : nullptr;
    }

    static void name(uint8_t *field, const char *plugin) { writeTextField(field, SKRV_NAME_FIELD_BYTES, plugin); }

    bytes block(int slot) const {
        const uint8_t *at = static_cast<const uint8_t *>(project->deviceBlocks[slot]);
        return at ? bytes(at, at + project->deviceBlockSizes[slot]) : bytes();
    }
    // The slot's memory comes from malloc and goes back through free, so the old block is freed
    // first and pointer and size are replaced together.
    void setBlock(int slot, const std::string &text) {
        std::free(project->deviceBlocks[slot]);
        project->deviceBlocks[slot] = std::malloc(text.size());
        std::memcpy(project->deviceBlocks[slot], text.data(), text.size());
        project->deviceBlockSizes[slot] = static_cast<uint32_t>(text.size());
    }

    // Copies the four bytes because records are plain byte arrays whose fields need not be
    // aligned; the value is in host byte order.
    static uint32_t word(const uint8_t *at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }

    projectSettings &settings() { return project->settings; }

    fs::path base;
    engineInitData engine;
    probeTestState *card = nullptr;
    probeTestState *element = nullptr;
};

TEST_F(ProbeTest, WorkingAreaFollowsTheCardInMillimetresOrMicrometres) {
    // Expected sizes and offsets are in micrometres, whatever unit the card reports in: a field of
    // 100 mm must arrive as 100000.
    struct areaCase {
        const char *plugin;
        bool millimetres;
        int32_t size[3], offset[3];
    };
    const areaCase cases[] = {
        // The simulated scanner's 100 mm field lies around (0, 0).
        {"sim_scanner", false, {100000, 100000, 100000}, {-50000, 50000, 0}},
        {"dadaroruvud\\sim_scanner.dll", false, {100000, 100000, 100000}, {-50000, 50000, 0}},  // a stored Windows name
        {"probe_card", true, {100000, 100000, 100000}, {5000, -6000, 7000}},           // Y and Z follow the field size
        {"probe_card", false, {80000, 60000, 20000}, {1000, -2000, 3000}},             // micrometres as given
    };
    // The cases reuse head 2, so each must overwrite the area left by the one before. The variable
    // has to be set or cleared before the probe, since it selects the unit the card reports in.
    for (const areaCase &c : cases) {
        if (c.millimetres)
            setenv(PROBE_CARD_MILLIMETRES, "1", 1);
        else
            unsetenv(PROBE_CARD_MILLIMETRES);
        name(settings().scannerControllerName[2], c.plugin);
        ASSERT_TRUE(drvxProject::openScannerController(project, settings().scannerControllerName[2], 2)) << c.plugin;
        EXPECT_EQ(settings().fieldSizeX[2], c.size[0]) << c.plugin;
        EXPECT_EQ(settings().fieldSizeY[2], c.size[1]) << c.plugin;
        EXPECT_EQ(settings().fieldSizeZ[2], c.size[2]) << c.plugin;
        EXPECT_EQ(settings().fieldOffsetX[2], c.offset[0]) << c.plugin;
        EXPECT_EQ(settings().fieldOffsetY[2], c.offset[1]) << c.plugin;
        EXPECT_EQ(settings().fieldOffsetZ[2], c.offset[2]) << c.plugin;
        EXPECT_EQ(project->cardState[2], static_cast<int32_t>(RUVO_DEVICE_KIND_SCANNER));
    }
    EXPECT_EQ(project->scannerCapabilities[2], PROBE_CARD_CAPABILITIES);
    EXPECT_EQ(project->cardInfo[2][RUVO_SCANNER_INFO_HEADS], 2);
}

TEST_F(ProbeTest, MissingCardLeavesTheHeadClosedAndItsAreaAsItWas) {
    name(settings().scannerControllerName[0], "probe_card");
    ASSERT_TRUE(drvxProject::openScannerController(project, settings().scannerControllerName[0], 0));
    // A marker that differs from the card's 80000: if it survives, the failed probe left the area
    // alone, although cardState is reset to 0.
    settings().fieldSizeX[0] = 1234;
    for (const char *plugin : {"not_installed", "sim_laser", "ab"}) {  // absent, another kind, too short a name
        name(settings().scannerControllerName[0], plugin);
        EXPECT_FALSE(drvxProject::openScannerController(project, settings().scannerControllerName[0], 0)) << plugin;
        EXPECT_EQ(project->cardState[0], 0) << plugin;
        EXPECT_EQ(settings().fieldSizeX[0], 1234) << plugin;
    }
    EXPECT_EQ(card->created, card->deleted);  // no instance left behind
}

TEST_F(ProbeTest, NewHeadStoresTheCardsOwnConfiguration) {
    name(settings().scannerControllerName[1], "probe_card");
    ASSERT_TRUE(drvxProject::openScannerController(project, settings().scannerControllerName[1], 1));
    // createFlags keeps one entry per creation: the first probe finds the head's slot empty and
    // queries the card, the second below hands over a stored block and passes no flags.
    EXPECT_EQ(card->createFlags[0], RUVO_CREATE_QUERY);  // no stored block yet
    const std::string defaults = "probe card defaults";
    EXPECT_EQ(block(DEVICE_BLOCK_SCANNER + 1), bytes(defaults.begin(), defaults.end()));
    EXPECT_EQ(card->created, card->deleted);

    // The next probe hands the stored block over.
    setBlock(DEVICE_BLOCK_SCANNER + 1, "tuned");
    ASSERT_TRUE(drvxProject::openScannerController(project, settings().scannerControllerName[1], 1));
    EXPECT_EQ(card->createFlags[1], 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(card->loaded), card->loadedSize), "tuned");

    // Saved, the block goes as the head's "SCCX" (head 0's slot empty).
    setBlock(DEVICE_BLOCK_SCANNER + 1, defaults);
    drvxProject writer(&engine);
    bytes file;
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_SETTINGS, &file), RUVO_OK);
    std::vector<bytes> scanners;
    // The 12 bytes skipped are FORM, the size and the file type. Each chunk is a 4-byte tag, a
    // big-endian size and the body, and the step adds no pad byte for odd sizes, such as the 19
    // bytes of the defaults.
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + ruvo_util_get_be32(&file[at + 4]))
        if (std::memcmp(&file[at], "SCCX", 4) == 0)
            scanners.emplace_back(file.begin() + at + 8, file.begin() + at + 8 + ruvo_util_get_be32(&file[at + 4]));
    ASSERT_EQ(scanners.size(), 2u);
    // A chunk's position gives its head: head 0 without a block must still write an empty chunk,
    // or head 1's block would be read back as head 0's.
    EXPECT_TRUE(scanners[0].empty());
    EXPECT_EQ(scanners[1], bytes(defaults.begin(), defaults.end()));
}

TEST_F(ProbeTest, ElementPluginsLearnTheHeadWithItsPilotLaserOutput) {
    // The entry counts in 4-byte words through two parallel tables, ports and masks. The pilot bit
    // joins those already in the mask: bit 3 is 0x8 and with the card's 0x1 gives 0x9, while bit 5
    // in a free entry gives just 0x20.
    struct pilotCase {
        int32_t port, bit;
        int entry;  // output entry that carries the pilot laser, -1: none
        uint32_t mask;
    };
    const pilotCase cases[] = {
        {static_cast<int32_t>(PROBE_PILOT_PORT), 3, 1, 0x1 | 0x8},  // the card lists the port second
        {0x99, 5, 2, 0x20},                                         // a port the card does not list: first free entry
        {0, 3, -1, 0},                                              // no pilot laser
    };
    name(settings().scannerControllerName[2], "probe_card");
    for (const pilotCase &c : cases) {
        settings().pilotPort[2] = c.port;
        settings().pilotBit[2] = c.bit;
        element->configs = 0;
        ASSERT_TRUE(drvxProject::openScannerController(project, settings().scannerControllerName[2], 2));
        ASSERT_EQ(element->configs, 1);
        const uint8_t *record = element->config[0];
        EXPECT_EQ(word(record + PLUGIN_CONFIG_KIND), PLUGIN_CONFIG_KIND_SCANNER);
        EXPECT_EQ(record[13], 2);  // the head, in place of the heads per card
        // The card's info section starts 8 bytes into the record, so byte 13 above is byte 5 of
        // the section.
        const uint8_t *section = record + 8;
        EXPECT_EQ(word(section + RUVO_SCANNER_INFO_PORTS), 0x11u);
        if (c.entry >= 0) {
            EXPECT_EQ(word(section + RUVO_SCANNER_INFO_PORTS + 4 * c.entry), static_cast<uint32_t>(c.port));
            EXPECT_EQ(word(section + RUVO_SCANNER_INFO_PORT_MASKS + 4 * c.entry), c.mask);
        } else {
            EXPECT_EQ(word(section + RUVO_SCANNER_INFO_PORT_MASKS + 4), 0x1u);
        }
        // What the project keeps is the card's own record.
        EXPECT_EQ(word(project->cardInfo[2] + RUVO_SCANNER_INFO_PORT_MASKS + 4), 0x1u);
        EXPECT_EQ(project->cardInfo[2][RUVO_SCANNER_INFO_HEADS], 2);
    }
}

TEST_F(ProbeTest, CommandsFollowTheCardOfHeadZero) {
    name(settings().scannerControllerName[0], "probe_card");
    for (bool pilot : {false, true}) {
        // The pilot laser is set up on head 4 while head 0 is probed: a pilot output on another
        // head is enough to enable the pilot commands.
        settings().pilotPort[4] = pilot ? 0x40 : 0;
        settings().pilotBit[4] = pilot ? 1 : -1;
        commandStates.clear();
        ASSERT_TRUE(drvxProject::openScannerController(project, settings().scannerControllerName[0], 0));
        // For this card writing and named sending are on and plain sending is off; the pilot
        // commands follow the same pattern but also need a pilot laser.
        EXPECT_TRUE(commandStates[CMD_WRITE_STANDALONE_DATA]);
        EXPECT_FALSE(commandStates[CMD_SEND_STANDALONE_DATA]);
        EXPECT_TRUE(commandStates[CMD_SEND_NAMED_STANDALONE_DATA]);
        EXPECT_EQ(commandStates[CMD_WRITE_STANDALONE_PILOT_DATA], pilot);
        EXPECT_FALSE(commandStates[CMD_SEND_STANDALONE_PILOT_DATA]);
        EXPECT_EQ(commandStates[CMD_SEND_NAMED_STANDALONE_PILOT_DATA], pilot);
    }
    // Without a card everything is off; other heads leave the commands alone.
    name(settings().scannerControllerName[0], "");
    EXPECT_FALSE(drvxProject::openScannerController(project, settings().scannerControllerName[0], 0));
    EXPECT_FALSE(commandStates[CMD_WRITE_STANDALONE_DATA]);
    commandStates.clear();
    name(settings().scannerControllerName[1], "probe_card");
    // The map was cleared, so even a call that sets a command to false would show up as an entry.
    drvxProject::openScannerController(project, settings().scannerControllerName[1], 1);
    EXPECT_TRUE(commandStates.empty());
}

TEST_F(ProbeTest, OtherSlotsAnswerOnlyWithTheirKind) {
    name(settings().laserControllerName[3], "sim_laser");
    EXPECT_TRUE(openLaserController(project, settings().laserControllerName[3], 3));
    EXPECT_EQ(project->deviceRuntime.laserControllers[3].kind, RUVO_DEVICE_KIND_LASER);
    // The laser plug-in is installed and was accepted above, so it is the kind alone that turns it
    // down here and leaves the slot's kind at 0.
    name(settings().zShifterName[3], "sim_laser");  // a laser is no Z-shifter
    EXPECT_FALSE(openZShifter(project, settings().zShifterName[3], 3));
    EXPECT_EQ(project->deviceRuntime.zShifters[3].kind, 0u);
    name(settings().zShifterName[3], "sim_zshifter");
    EXPECT_TRUE(openZShifter(project, settings().zShifterName[3], 3));
    EXPECT_EQ(project->deviceRuntime.zShifters[3].kind, RUVO_DEVICE_KIND_ZSHIFTER);
    name(settings().processControllerName[9], "sim_process");
    EXPECT_TRUE(openProcessController(project, settings().processControllerName[9], 9));
    EXPECT_EQ(project->deviceRuntime.processControllers[9].kind, RUVO_DEVICE_KIND_PROCESS);
    EXPECT_EQ(word(project->deviceRuntime.processControllers[9].section + 160), 1000u);  // first maximum
    // The slot still holds the record of the successful probe above; an empty name has to clear it
    // as well as fail.
    name(settings().processControllerName[9], "");
    EXPECT_FALSE(openProcessController(project, settings().processControllerName[9], 9));
    EXPECT_EQ(project->deviceRuntime.processControllers[9].kind, 0u);
}

TEST_F(ProbeTest, MotionControllersTellTheElementPluginsTheirAxes) {
    name(settings().motionControllerName[0], "sim_motion");
    name(settings().motionControllerName[1], "sim_motion");
    // One call goes through the motion slots, and a single page update comes of it even when two
    // controllers answer.
    openMotionControllers(project);
    EXPECT_EQ(project->deviceRuntime.motionControllers[0].kind, RUVO_DEVICE_KIND_MOTION);
    EXPECT_EQ(project->deviceRuntime.motionControllers[1].kind, RUVO_DEVICE_KIND_MOTION);
    ASSERT_EQ(element->configs, 2);
    for (int slot = 0; slot < 2; ++slot) {
        const uint8_t *record = element->config[slot];
        EXPECT_EQ(word(record + PLUGIN_CONFIG_KIND), PLUGIN_CONFIG_KIND_MOTION);
        // Both slots name the same plug-in, so this byte tells them apart: 2 for slot 0 and 3 for
        // slot 1.
        EXPECT_EQ(record[545], 2 + slot);
        EXPECT_EQ(word(record + PLUGIN_CONFIG_LIMIT_FLAGS) & 0x1, 1u);  // the axis kind shares its word
    }
    EXPECT_EQ(motionPageUpdates, 1);

    name(settings().motionControllerName[1], "");  // an empty slot is passed over
    element->configs = 0;
    openMotionControllers(project);
    EXPECT_EQ(element->configs, 1);
    EXPECT_EQ(motionPageUpdates, 2);
}

TEST_F(ProbeTest, VideoCaptureWithoutANameLosesItsBlock) {
    // The block is there before the probe: with a plug-in named, its six bytes stay as they are,
    // and clearing the name drops them.
    setBlock(DEVICE_BLOCK_VIDEO, "camera");
    name(settings().videoCaptureName, "sim_video");
    openVideoCapture(project);
    EXPECT_EQ(project->deviceRuntime.videoCapture.kind, RUVO_DEVICE_KIND_VIDEO);
    EXPECT_EQ(block(DEVICE_BLOCK_VIDEO), bytes({'c', 'a', 'm', 'e', 'r', 'a'}));
    name(settings().videoCaptureName, "");
    openVideoCapture(project);
    EXPECT_TRUE(block(DEVICE_BLOCK_VIDEO).empty());
    EXPECT_EQ(project->deviceRuntime.videoCapture.kind, 0u);
}

TEST_F(ProbeTest, HeadsAreGivenToCardsByHeadZerosCard) {
    struct assignCase {
        uint8_t perCard;
        int32_t cards[SKRV_HEAD_COUNT];
    };
    // The expected card is the head's number divided by the heads per card, rounded down: with 2
    // per card head 7 gets 7 / 2 = 3, with 4 per card head 8 gets card 2. Zero heads per card
    // leaves every head at -1.
    const assignCase cases[] = {
        {0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {2, {0, 0, 1, 1, 2, 2, 3, 3, 4}},
        {4, {0, 0, 0, 0, 1, 1, 1, 1, 2}},
    };
    for (const assignCase &c : cases) {
        // Only head 0's record is filled, without a probe, because the count of that card applies
        // to all heads.
        project->cardInfo[0][RUVO_SCANNER_INFO_HEADS] = c.perCard;
        assignHeadsToCards(project);
        for (int head = 0; head < SKRV_HEAD_COUNT; ++head)
            EXPECT_EQ(project->headToCard[head], c.cards[head]) << int(c.perCard) << "/" << head;
    }
}

TEST_F(ProbeTest, LoadingAProjectProbesItsDevices) {
    // The names go into a copy, so the project can get them only from the file that is read.
    projectSettings saved = project->settings;
    name(saved.scannerControllerName[0], "sim_scanner");
    name(saved.scannerControllerName[1], "probe_card");
    name(saved.processControllerName[0], "sim_process");
    name(saved.processControllerName[1], "gone_process");
    bytes settingsBody(PROJECT_SETTINGS_CHUNK_SIZE);
    writeProjectSettingsChunk(saved, settingsBody.data());
    auto chunk = [](const char *tag, const bytes &body) {
        bytes out(tag, tag + 4);
        out.resize(8);
        ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // The size field stays zero until the chunks are in, and then gets the file length less the 8
    // bytes of tag and size.
    bytes file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'K', 'R', 'V'};
    // Order assigns the blocks: the first SCCX is head 0's and empty, the second is head 1's, and
    // the two PRCC go to process slots 0 and 1.
    for (const bytes &c : {chunk("PROJ", settingsBody), chunk("SCCX", {}), chunk("SCCX", {'c', 'a', 'r', 'd'}),
                           chunk("PRCC", {1}), chunk("PRCC", {2})})
        file.insert(file.end(), c.begin(), c.end());
    ruvo_util_put_be32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));

    drvxProject reader(&engine);
    ASSERT_EQ(reader.readProjectFile(file.data(), file.size(), "memory", project, root(), false, false, false, false,
                                     false, false),
              RUVO_OK);
    EXPECT_EQ(project->openHeadCount, 2);
    EXPECT_EQ(settings().fieldSizeX[0], 100000);
    EXPECT_EQ(settings().fieldSizeY[1], 60000);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(card->loaded), card->loadedSize), "card");
    EXPECT_TRUE(block(DEVICE_BLOCK_SCANNER).empty());  // the sim card has nothing of its own to store
    EXPECT_EQ(block(DEVICE_BLOCK_PROCESS), bytes{1});
    EXPECT_TRUE(block(DEVICE_BLOCK_PROCESS + 1).empty());  // its plug-in is not there
    EXPECT_EQ(project->headToCard[0], 0);                  // the sim card serves one head
    EXPECT_EQ(project->headToCard[8], 8);
}

}  // namespace
