/*
 * Probes device plug-ins slot by slot: an instance is created from the slot's name, given its
 * stored block, asked for its information record and destroyed when the probe leaves scope.
 * Scanner, laser, z-shifter and process probes first shut down the marking engine. Answers land in
 * the project as a kind word and a copied section of the record. Scanner and motion answers are
 * also packed into a configuration record and sent to the element plug-in lists. At start-up a
 * static object puts the entry points into the project file's service table, through which they
 * are called. The user interface is reached only through function pointers that may be null.
 */
#include "marking/deviceProbe.h"

#include <wx/app.h>
#include <wx/progdlg.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/files/drvxProject.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_device.h"
#include "ruvo_error.h"

// The empty initialiser is constant, so the table is null before any static constructor runs. An
// owner that fills an entry from its own static constructor therefore doesn't lose it again.
deviceProbeServices deviceProbeLinks = {};

namespace {

// These offsets serve both ways: to cut a section out of a device's record and to place it in the
// record sent to plug-ins. That works only while both records share one layout, and the size
// assertion below guards part of this.
constexpr size_t SCANNER_SECTION_OFFSET = offsetof(ruvoDeviceInfo, scanner);
constexpr size_t MOTION_SECTION_OFFSET = offsetof(ruvoDeviceInfo, motion);
constexpr int OUTPUT_PORTS = 12;
// Shorter names count as no plug-in configured. The slot is then passed over without a log entry.
constexpr int MIN_NAME_CHARS = 3;
static_assert(sizeof(ruvoDeviceInfo) == PLUGIN_CONFIG_SIZE, "plug-ins get the record the devices fill");
static_assert(SCANNER_CARD_INFO_SIZE == sizeof(ruvoDeviceInfo::scanner), "scanner section");

// The copy through memcpy makes the read valid for any offset in a byte array, whatever its
// alignment. The value is taken in the machine's own byte order.
int32_t sectionInt(const uint8_t *section, size_t at) {
    int32_t v;
    std::memcpy(&v, section + at, sizeof(v));
    return v;
}

uint32_t sectionWord(const uint8_t *section, size_t at) {
    uint32_t v;
    std::memcpy(&v, section + at, sizeof(v));
    return v;
}

void putSectionWord(uint8_t *section, size_t at, uint32_t v) { std::memcpy(section + at, &v, sizeof(v)); }

// A running marking engine holds the devices: it is closed (outputs off)
// and deleted before a plug-in it drives is probed.
void closeMarkingEngine(bool withProgress) {
    dataProcessing *engine = dataProcessingPtr;
    if (!engine) return;
    // Declared ahead of the deletion, so the dialog stays up until the engine is gone and closes
    // when the function returns. Without an application object or a GUI it stays null, and
    // closeDevices is passed a null pointer.
    std::unique_ptr<wxProgressDialog> progress;
    if (withProgress && wxTheApp && wxTheApp->IsGUI())
        progress.reset(new wxProgressDialog(::translate("Mark"), ::translate("Closing devices") + "...", 100, nullptr,
                                            wxPD_APP_MODAL | wxPD_AUTO_HIDE));
    engine->closeDevices(progress.get(), true, false);
    delete engine;
}

// One short-lived instance of the plug-in a slot names.
class probeInstance {
  public:
    // Ends in one of three states: no library (name too short, unknown kind or nothing usable
    // found), a library without an instance, or both. Callers must test exists() first, because
    // the other methods use the library pointer unchecked.
    probeInstance(uint32_t kind, const uint8_t *nameField, uint32_t createFlags) {
        const wxString name = readTextField(nameField, SKRV_NAME_FIELD_BYTES);
        if (name.length() < static_cast<size_t>(MIN_NAME_CHARS)) return;
        ExternalIOLibs *list = deviceLibsForKind(kind);
        lib = list ? list->findUsable(name) : nullptr;
        if (!lib) {
            writeLog(3, "Device plug-in %s not found", static_cast<const char *>(name.utf8_str()));
            return;
        }
        // The newer entry is preferred because it alone takes the flags. With only the older one
        // present, createFlags is dropped.
        instance = lib->ruvo_create_instance2  ? lib->ruvo_create_instance2(createFlags)
                   : lib->ruvo_create_instance ? lib->ruvo_create_instance()
                                               : nullptr;
        if (!instance) writeLog(3, "Device plug-in %s made no instance", static_cast<const char *>(name.utf8_str()));
    }
    ~probeInstance() {
        // Testing the instance first also covers the library pointer, since an instance is made
        // only after a library was found.
        if (instance && lib->ruvo_delete_instance) lib->ruvo_delete_instance(instance);
    }
    // A copy would hold the same instance, and both destructors would delete it.
    probeInstance(const probeInstance &) = delete;
    probeInstance &operator=(const probeInstance &) = delete;

    bool exists() const { return instance != nullptr; }
    ExternalIOLib *library() const { return lib; }

    // Hands the slot's stored block over.
    void handOver(const void *block, uint32_t size) {
        // An empty block isn't passed on, so the plug-in keeps the configuration it was created
        // with.
        if (block && size > 0 && lib->ruvo_set_loaded_data) lib->ruvo_set_loaded_data(instance, size, block);
    }
    // The plug-in's own configuration as a new block; false when memory runs out.
    bool fetchConfiguration(void **block, uint32_t *size) {
        *block = nullptr;
        *size = 0;
        // A plug-in without this entry, or with nothing to save, still counts as success: the
        // caller gets a null block of size 0. False is kept for a failed allocation.
        if (!lib->ruvo_get_save_data) return true;
        uint32_t length = 0;
        const void *data = lib->ruvo_get_save_data(instance, &length);
        if (!data || length == 0) return true;
        *block = std::malloc(length);
        if (!*block) return false;
        // The project needs a copy that outlives this short-lived instance. It comes from malloc
        // because the project's blocks are released with free; the caller owns it.
        std::memcpy(*block, data, length);
        *size = length;
        return true;
    }
    // The information record; its call's result (30 without the entry).
    int information(ruvoDeviceInfo *info) {
        // Cleared first, so a plug-in without the entry leaves a record of zeros, which reads as
        // kind 0 and empty sections.
        std::memset(info, 0, sizeof(*info));
        if (!lib->ruvo_get_config_info_data) return RUVO_ERROR_FUNCTION_MISSING;
        // A plug-in built for a larger record must not write past ours.
        std::unique_ptr<uint8_t[]> room(new uint8_t[2 * sizeof(ruvoDeviceInfo)]());
        // The buffer is twice our record's size and starts zeroed. A plug-in that fills less
        // leaves zeros behind, and of one that fills more only the leading part is kept below.
        const int result = lib->ruvo_get_config_info_data(instance, room.get());
        std::memcpy(info, room.get(), sizeof(*info));
        return result;
    }

  private:
    ExternalIOLib *lib = nullptr;
    void *instance = nullptr;
};

// The probe of every slot but the scanner cards': the slot's block handed
// over, the kind word and the slot's section kept. True when the device
// answered with the slot's kind.
bool probeSlot(projectData *data, const uint8_t *name, uint32_t kind, int blockSlot, uint32_t *keptKind,
               uint8_t *keptSection, size_t sectionSize, size_t sectionOffset) {
    // Lives to the end of the function, so the plug-in instance is deleted on each return path.
    probeInstance probe(kind, name, 0);
    if (!probe.exists()) {
        *keptKind = 0;
        return false;
    }
    // Has to come before the information call, so that the plug-in answers with the slot's
    // configuration loaded.
    probe.handOver(data->deviceBlocks[blockSlot], data->deviceBlockSizes[blockSlot]);
    ruvoDeviceInfo info;
    const int result = probe.information(&info);
    // Copied whatever the call returned, so the section means something only while the kept kind
    // word is non-zero.
    std::memcpy(keptSection, reinterpret_cast<const uint8_t *>(&info) + sectionOffset, sectionSize);
    *keptKind = result == RUVO_OK ? info.kind : 0;
    // A device of another kind is treated as no device. If a laser slot's plug-in answers as a
    // process controller, for example, the kept kind becomes 0 and the probe returns false.
    if (*keptKind != kind) *keptKind = 0;
    return *keptKind == kind;
}

void enableCommand(int id, bool enable) {
    if (deviceProbeLinks.enableCommand) deviceProbeLinks.enableCommand(id, enable);
}

// Plug-ins without the entry are skipped. The record is a local of the sending function, so the
// pointer passed on is valid only during the call.
void handToList(drvxExternalIOLibs *list, const pluginConfigInfo &info) {
    if (!list) return;
    for (drvxExternalIOLib *lib : list->libs)
        if (lib->hasSetConfigInfo()) lib->setConfigInfo(&info);
}

// The head's working area from what its card reports, in micrometres.
void takeFieldGeometry(projectSettings &s, int head, const uint8_t *section) {
    // With this capability set, the card reports size and offset as three consecutive 32-bit
    // values each, X, Y and Z four bytes apart, and they are taken unscaled.
    if (sectionWord(section, RUVO_SCANNER_INFO_CAPS) & RUVO_SCANNER_CAP_MICROMETRES) {
        s.fieldSizeX[head] = sectionInt(section, RUVO_SCANNER_INFO_FIELD_SIZE_UM);
        s.fieldSizeY[head] = sectionInt(section, RUVO_SCANNER_INFO_FIELD_SIZE_UM + 4);
        s.fieldSizeZ[head] = sectionInt(section, RUVO_SCANNER_INFO_FIELD_SIZE_UM + 8);
        s.fieldOffsetX[head] = sectionInt(section, RUVO_SCANNER_INFO_FIELD_OFFSET_UM);
        s.fieldOffsetY[head] = sectionInt(section, RUVO_SCANNER_INFO_FIELD_OFFSET_UM + 4);
        s.fieldOffsetZ[head] = sectionInt(section, RUVO_SCANNER_INFO_FIELD_OFFSET_UM + 8);
        return;
    }
    // Millimetres: held to what fits the micrometre fields.
    auto um = [](int32_t mm) {
        // The product is formed in 64 bits so it can't overflow before it is limited. 110 mm gives
        // 110000, while 3000000 mm would give 3000000000 and is held to 2147483647.
        const int64_t v = int64_t(mm) * 1000;
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    const int32_t size = sectionInt(section, RUVO_SCANNER_INFO_FIELD_SIZE_MM);
    const int32_t sizeY = sectionInt(section, RUVO_SCANNER_INFO_FIELD_SIZE_Y_MM);
    const int32_t sizeZ = sectionInt(section, RUVO_SCANNER_INFO_FIELD_SIZE_Z_MM);
    s.fieldSizeX[head] = um(size);
    // A card that reports one size only gets a cube: X 110, Y 0 and Z 0 give 110000 on all three
    // axes. Y falls back to X on zero, Z on zero or a negative value.
    s.fieldSizeY[head] = um(sizeY != 0 ? sizeY : size);
    s.fieldSizeZ[head] = um(sizeZ > 0 ? sizeZ : size);
    s.fieldOffsetX[head] = um(sectionInt(section, RUVO_SCANNER_INFO_FIELD_OFFSET_MM));
    s.fieldOffsetY[head] = um(sectionInt(section, RUVO_SCANNER_INFO_FIELD_OFFSET_MM + 4));
    s.fieldOffsetZ[head] = um(sectionInt(section, RUVO_SCANNER_INFO_FIELD_OFFSET_MM + 8));
}

}  // namespace

// True means that the plug-in could be instantiated, not that the card answered. Whether it did
// shows in cardState, which takes the kind from the information record.
bool drvxProject::openScannerController(projectData *data, const uint8_t *name, int head) {
    if (!data || !name || head < 0 || head >= SKRV_HEAD_COUNT) return false;
    static const int headZeroCommands[] = {CMD_WRITE_STANDALONE_DATA,      CMD_SEND_STANDALONE_DATA,
                                           CMD_SEND_NAMED_STANDALONE_DATA, CMD_WRITE_STANDALONE_PILOT_DATA,
                                           CMD_SEND_STANDALONE_PILOT_DATA, CMD_SEND_NAMED_STANDALONE_PILOT_DATA};
    // The commands go off before anything can fail, so the early returns below leave them
    // disabled. Only the end of a completed probe turns them on again. Other heads don't touch
    // them.
    if (head == 0)
        for (int id : headZeroCommands) enableCommand(id, false);
    closeMarkingEngine(true);

    // References into the project's tables, so assigning to them further down replaces the stored
    // block and its size.
    void *&block = data->deviceBlocks[DEVICE_BLOCK_SCANNER + head];
    uint32_t &blockSize = data->deviceBlockSizes[DEVICE_BLOCK_SCANNER + head];
    const bool stored = block && blockSize > 0;
    // The create flag depends on whether there is a configuration to load: 0 with a stored block,
    // RUVO_CREATE_QUERY without one.
    probeInstance probe(RUVO_DEVICE_KIND_SCANNER, name, stored ? 0 : RUVO_CREATE_QUERY);
    if (!probe.exists()) {
        // No card for the head: it stays closed, its working area as it was.
        data->cardState[head] = 0;
        data->scannerCapabilities[head] = 0;
        return false;
    }
    if (stored) {
        probe.handOver(block, blockSize);
    } else {
        // A new head: the plug-in's own configuration becomes its block.
        void *fetched = nullptr;
        uint32_t size = 0;
        // Returning here leaves the old block and size in place, as they are replaced only after a
        // successful fetch.
        if (!probe.fetchConfiguration(&fetched, &size)) return false;
        // The old pointer can be non-null here, because a block of size 0 also counts as not
        // stored.
        std::free(block);
        block = fetched;
        blockSize = size;
    }
    // These bits come from the library and decide about the menu commands. The capability word
    // inside the scanner section is a separate value, used for the field geometry.
    const uint32_t capabilities = static_cast<uint32_t>(probe.library()->getCapabilities());
    data->scannerCapabilities[head] = capabilities;
    ruvoDeviceInfo info;
    const int answered = probe.information(&info);
    // Stored without looking at the call's result. If the entry is missing the record is all
    // zeros, so both the state and the card information become zero.
    data->cardState[head] = static_cast<int32_t>(info.kind);
    std::memcpy(data->cardInfo[head], info.scanner, sizeof(info.scanner));

    // A card that gave no information leaves the working area as it was.
    if (answered == RUVO_OK) takeFieldGeometry(data->settings, head, info.scanner);
    // Codes from 10 up tell the receiver which head is meant: head 2 is sent as 12.
    for (drvxExternalIOLibs *list : {priPluginLibs, addPluginLibs, postPluginLibs, inputPluginLibs})
        sendHeadConfigInfo(data, list, info.scanner, head + 10);

    if (head == 0) {
        const bool pilot = hasPilotLaserOutput(data->settings);
        const struct {
            int id, pilotId;
            uint32_t bit;
        } commands[] = {{CMD_WRITE_STANDALONE_DATA, CMD_WRITE_STANDALONE_PILOT_DATA, 0x400},
                        {CMD_SEND_STANDALONE_DATA, CMD_SEND_STANDALONE_PILOT_DATA, 0x800},
                        {CMD_SEND_NAMED_STANDALONE_DATA, CMD_SEND_NAMED_STANDALONE_PILOT_DATA, 0x10000}};
        // Each command needs its own capability bit, and its pilot variant needs a pilot laser
        // output as well. With only 0x400 set and no pilot output, just CMD_WRITE_STANDALONE_DATA
        // is enabled.
        for (const auto &c : commands) {
            const bool can = capabilities & c.bit;
            enableCommand(c.id, can);
            enableCommand(c.pilotId, can && pilot);
        }
    }
    return true;
}

bool openLaserController(projectData *data, const uint8_t *name, int slot) {
    if (!data || !name || slot < 0 || slot >= SKRV_HEAD_COUNT) return false;
    // Closed without a progress dialog, and before the probe, so that the engine no longer holds
    // the device.
    closeMarkingEngine(false);
    deviceSection24 &kept = data->deviceRuntime.laserControllers[slot];
    // The block index and the section offset must belong to the same kind. They select the
    // configuration that is loaded and the part of the answer that is kept.
    return probeSlot(data, name, RUVO_DEVICE_KIND_LASER, DEVICE_BLOCK_LASER + slot, &kept.kind, kept.section,
                     sizeof(kept.section), offsetof(ruvoDeviceInfo, laser));
}

bool openZShifter(projectData *data, const uint8_t *name, int head) {
    if (!data || !name || head < 0 || head >= SKRV_HEAD_COUNT) return false;
    closeMarkingEngine(false);
    // The kind word and section of this head are overwritten in place by the probe.
    deviceSection24 &kept = data->deviceRuntime.zShifters[head];
    return probeSlot(data, name, RUVO_DEVICE_KIND_ZSHIFTER, DEVICE_BLOCK_ZSHIFTER + head, &kept.kind, kept.section,
                     sizeof(kept.section), offsetof(ruvoDeviceInfo, zShifter));
}

bool openProcessController(projectData *data, const uint8_t *name, int slot) {
    // Process controllers have a slot count of their own, separate from the number of heads.
    if (!data || !name || slot < 0 || slot >= SKRV_PROCESS_CONTROLLER_COUNT) return false;
    closeMarkingEngine(false);
    processDeviceInfo &kept = data->deviceRuntime.processControllers[slot];
    return probeSlot(data, name, RUVO_DEVICE_KIND_PROCESS, DEVICE_BLOCK_PROCESS + slot, &kept.kind, kept.section,
                     sizeof(kept.section), offsetof(ruvoDeviceInfo, process));
}

void openMotionControllers(projectData *data) {
    if (!data) return;
    // The bound of 2 matches sendMotionConfigInfo, which writes only the axis kinds 2 and 3: slot
    // 0 is sent as 2 and slot 1 as 3.
    for (int slot = 0; slot < SKRV_MOTION_CONTROLLER_COUNT && slot < 2; ++slot) {
        motionDeviceInfo &kept = data->deviceRuntime.motionControllers[slot];
        const uint8_t *name = data->settings.motionControllerName[slot];
        if (readTextField(name, SKRV_NAME_FIELD_BYTES).length() < static_cast<size_t>(MIN_NAME_CHARS)) continue;
        if (probeSlot(data, name, RUVO_DEVICE_KIND_MOTION, DEVICE_BLOCK_MOTION2 + slot, &kept.kind, kept.section,
                      sizeof(kept.section), MOTION_SECTION_OFFSET))
            for (drvxExternalIOLibs *list : {priPluginLibs, addPluginLibs, postPluginLibs, inputPluginLibs})
                sendMotionConfigInfo(list, kept.section, 2 + slot);
    }
    // Runs once after both slots, even if neither answered, so the page also follows a controller
    // that has gone.
    if (deviceProbeLinks.updateMotionPage) deviceProbeLinks.updateMotionPage();
}

void openVideoCapture(projectData *data) {
    if (!data) return;
    deviceSection24 &kept = data->deviceRuntime.videoCapture;
    const uint8_t *name = data->settings.videoCaptureName;
    if (readTextField(name, SKRV_NAME_FIELD_BYTES).length() < static_cast<size_t>(MIN_NAME_CHARS)) {
        // Without a plug-in the stored configuration has no user. Pointer and size are cleared
        // together, so that a later probe or reader finds the slot empty and the block isn't freed
        // twice.
        std::free(data->deviceBlocks[DEVICE_BLOCK_VIDEO]);
        data->deviceBlocks[DEVICE_BLOCK_VIDEO] = nullptr;
        data->deviceBlockSizes[DEVICE_BLOCK_VIDEO] = 0;
        kept.kind = 0;
        return;
    }
    probeSlot(data, name, RUVO_DEVICE_KIND_VIDEO, DEVICE_BLOCK_VIDEO, &kept.kind, kept.section, sizeof(kept.section),
              offsetof(ruvoDeviceInfo, video));
}

void sendHeadConfigInfo(projectData *data, drvxExternalIOLibs *list, const uint8_t *scannerSection, int code) {
    if (!list || !scannerSection) return;
    pluginConfigInfo info = {};
    // The section is edited in a local record. The caller's scanner section stays as the card
    // reported it.
    uint8_t *section = info.bytes + SCANNER_SECTION_OFFSET;
    std::memcpy(section, scannerSection, SCANNER_CARD_INFO_SIZE);
    if (code >= 10 && code < 10 + SKRV_HEAD_COUNT) {
        const int head = code - 10;
        // Without a project, port 0 and bit -1 make the test below fail, and the section goes out
        // with no pilot output added.
        const int32_t port = data ? data->settings.pilotPort[head] : 0;
        const int32_t bit = data ? data->settings.pilotBit[head] : -1;
        if (port != 0 && bit >= 0 && bit < 32) {
            // The pilot laser's output joins the card's outputs: in the entry
            // of its port, or the first free one.
            for (int i = 0; i < OUTPUT_PORTS; ++i) {
                const size_t portAt = RUVO_SCANNER_INFO_PORTS + 4 * i;
                const size_t maskAt = RUVO_SCANNER_INFO_PORT_MASKS + 4 * i;
                const uint32_t existing = sectionWord(section, portAt);
                // Entries taken by other ports are passed over. With ports 1, 5, 0 and a pilot
                // output on port 5, bit 3, entry 0 is skipped and entry 1 gets 8 added to its
                // mask. If all twelve belong to other ports, nothing is added.
                if (existing != 0 && existing != static_cast<uint32_t>(port)) continue;
                putSectionWord(section, portAt, static_cast<uint32_t>(port));
                putSectionWord(section, maskAt, sectionWord(section, maskAt) | (1u << bit));
                break;
            }
        }
        // In this outgoing record the byte carries the head's index, whereas in the project's card
        // information assignHeadsToCards reads the same byte as the number of heads per card.
        section[RUVO_SCANNER_INFO_HEADS] = static_cast<uint8_t>(head);
    }
    putSectionWord(info.bytes, PLUGIN_CONFIG_KIND, PLUGIN_CONFIG_KIND_SCANNER);
    handToList(list, info);
}

void sendMotionConfigInfo(drvxExternalIOLibs *list, const uint8_t *motionSection, int axisKind) {
    if (!list || !motionSection) return;
    pluginConfigInfo info = {};
    std::memcpy(info.bytes + MOTION_SECTION_OFFSET, motionSection, sizeof(ruvoDeviceInfo::motion));
    // Other values leave the byte as the device reported it.
    if (axisKind == 2 || axisKind == 3) info.bytes[MOTION_SECTION_OFFSET + 5] = static_cast<uint8_t>(axisKind);
    putSectionWord(info.bytes, PLUGIN_CONFIG_KIND, PLUGIN_CONFIG_KIND_MOTION);
    handToList(list, info);
}

// Works from the card information of head 0 as it stands, so that card has to be probed first.
// Clearing the table beforehand removes assignments from an earlier project state.
void assignHeadsToCards(projectData *data) {
    if (!data) return;
    for (int32_t &card : data->headToCard) card = -1;
    const int perCard = data->cardInfo[0][RUVO_SCANNER_INFO_HEADS];
    if (perCard <= 0) return;
    int head = 0;
    // Both loops check the head, so a card serving more heads than remain can't write past the
    // table. With two heads per card, heads 0 and 1 go to card 0, and heads 2 and 3 to card 1.
    for (int card = 0; card < SKRV_HEAD_COUNT && head < SKRV_HEAD_COUNT; ++card)
        for (int i = 0; i < perCard && head < SKRV_HEAD_COUNT; ++i) data->headToCard[head++] = card;
}

namespace {

// The project file probes the devices through these after a load.
struct deviceProbeRegistration {
    // Runs during static initialisation, so the probes are registered just by linking this object
    // in. Entries that are already set are left alone.
    deviceProbeRegistration() {
        projectFileServices &links = projectFileLinks;
        if (!links.openScannerController) links.openScannerController = &drvxProject::openScannerController;
        if (!links.openLaserController) links.openLaserController = &openLaserController;
        if (!links.openZShifter) links.openZShifter = &openZShifter;
        if (!links.openProcessController) links.openProcessController = &openProcessController;
        if (!links.assignHeadsToCards) links.assignHeadsToCards = &assignHeadsToCards;
        if (!links.openMotionControllers) links.openMotionControllers = &openMotionControllers;
        if (!links.openVideoCapture) links.openVideoCapture = &openVideoCapture;
        if (!links.hasMarkingEngine) links.hasMarkingEngine = [] { return dataProcessingPtr != nullptr; };
    }
} registerDeviceProbes;

}  // namespace
