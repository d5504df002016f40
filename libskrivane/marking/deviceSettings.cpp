/*
 * Read-only lookups that turn a device kind and an index into the matching part of the project:
 * plug-in name, reported kind, stored block or card information. Nothing is probed here; the
 * values are those the project holds at the time of the call. A null project, unknown kind or
 * index out of range gives an empty result instead of an error, so callers needn't check first.
 */
#include "marking/deviceSettings.h"

#include <cstring>
#include <ctime>

#include "model/projectData.h"
#include "ruvo_device.h"

namespace devset {

// Each kind has its own name table and index limit, so the index is checked inside the case. A
// failed check falls through to the empty string at the end.
wxString pluginName(const projectData *project, uint32_t kind, int index) {
    if (!project) return wxString();
    const projectSettings &s = project->settings;
    switch (kind) {
        case RUVO_DEVICE_KIND_SCANNER:
            if (index >= 0 && index < SKRV_HEAD_COUNT)
                return readTextField(s.scannerControllerName[index], SKRV_NAME_FIELD_BYTES);
            break;
        case RUVO_DEVICE_KIND_LASER:
            if (index >= 0 && index < SKRV_HEAD_COUNT)
                return readTextField(s.laserControllerName[index], SKRV_NAME_FIELD_BYTES);
            break;
        case RUVO_DEVICE_KIND_ZSHIFTER:
            if (index >= 0 && index < SKRV_HEAD_COUNT)
                return readTextField(s.zShifterName[index], SKRV_NAME_FIELD_BYTES);
            break;
        case RUVO_DEVICE_KIND_MOTION:
            if (index >= 0 && index < SKRV_MOTION_CONTROLLER_COUNT)
                return readTextField(s.motionControllerName[index], SKRV_NAME_FIELD_BYTES);
            break;
        case RUVO_DEVICE_KIND_PROCESS:
            if (index >= 0 && index < SKRV_PROCESS_CONTROLLER_COUNT)
                return readTextField(s.processControllerName[index], SKRV_NAME_FIELD_BYTES);
            break;
        case RUVO_DEVICE_KIND_VIDEO:
            // There is a single video slot, so the index is ignored.
            return readTextField(s.videoCaptureName, SKRV_NAME_FIELD_BYTES);
        default:
            break;
    }
    return wxString();
}

// Scanner kinds are kept in cardState, apart from the other devices, whose kind words sit in the
// runtime information. For most kinds a probe leaves 0 when the wrong kind of device answered.
uint32_t recordedKind(const projectData *project, uint32_t kind, int index) {
    if (!project) return 0;
    const deviceRuntimeInfo &rt = project->deviceRuntime;
    switch (kind) {
        case RUVO_DEVICE_KIND_SCANNER:
            return index >= 0 && index < SKRV_HEAD_COUNT ? uint32_t(project->cardState[index]) : 0;
        case RUVO_DEVICE_KIND_LASER:
            return index >= 0 && index < SKRV_HEAD_COUNT ? rt.laserControllers[index].kind : 0;
        case RUVO_DEVICE_KIND_ZSHIFTER:
            return index >= 0 && index < SKRV_HEAD_COUNT ? rt.zShifters[index].kind : 0;
        case RUVO_DEVICE_KIND_MOTION:
            return index >= 0 && index < SKRV_MOTION_CONTROLLER_COUNT ? rt.motionControllers[index].kind : 0;
        case RUVO_DEVICE_KIND_PROCESS:
            return index >= 0 && index < SKRV_PROCESS_CONTROLLER_COUNT ? rt.processControllers[index].kind : 0;
        case RUVO_DEVICE_KIND_VIDEO:
            return rt.videoCapture.kind;
        default:
            return 0;
    }
}

// The size pointer must not be null, as it is written before anything else. The returned block
// still belongs to the project: callers must not free it, nor keep it across a probe that may
// replace it.
const void *storedBlock(const projectData *project, uint32_t kind, int index, uint32_t *size) {
    *size = 0;
    if (!project) return nullptr;
    // Stays -1 for an unknown kind or a bad index, which the check after the switch turns into a
    // null result.
    int slot = -1;
    switch (kind) {
        case RUVO_DEVICE_KIND_SCANNER:
            if (index >= 0 && index < SKRV_HEAD_COUNT) slot = DEVICE_BLOCK_SCANNER + index;
            break;
        case RUVO_DEVICE_KIND_LASER:
            if (index >= 0 && index < SKRV_HEAD_COUNT) slot = DEVICE_BLOCK_LASER + index;
            break;
        case RUVO_DEVICE_KIND_ZSHIFTER:
            if (index >= 0 && index < SKRV_HEAD_COUNT) slot = DEVICE_BLOCK_ZSHIFTER + index;
            break;
        case RUVO_DEVICE_KIND_MOTION:
            if (index >= 0 && index < SKRV_MOTION_CONTROLLER_COUNT) slot = DEVICE_BLOCK_MOTION2 + index;
            break;
        case RUVO_DEVICE_KIND_PROCESS:
            if (index >= 0 && index < SKRV_PROCESS_CONTROLLER_COUNT) slot = DEVICE_BLOCK_PROCESS + index;
            break;
        case RUVO_DEVICE_KIND_VIDEO:
            slot = DEVICE_BLOCK_VIDEO;
            break;
        default:
            break;
    }
    // Both pointer and size must be set, so a non-null result comes with a size above 0.
    if (slot < 0 || !project->deviceBlocks[slot] || project->deviceBlockSizes[slot] == 0) return nullptr;
    *size = project->deviceBlockSizes[slot];
    return project->deviceBlocks[slot];
}

uint32_t cardCapabilities(const projectData *project, int head) {
    if (!project || head < 0 || head >= SKRV_HEAD_COUNT) return 0;
    uint32_t caps;
    // The card information is a byte array, so the word is copied out rather than read through a
    // cast pointer, which could be misaligned.
    std::memcpy(&caps, &project->cardInfo[head][RUVO_SCANNER_INFO_CAPS], sizeof caps);
    return caps;
}

// Same access as cardCapabilities, but at the offset of the input capabilities.
uint32_t cardInputCapabilities(const projectData *project, int head) {
    if (!project || head < 0 || head >= SKRV_HEAD_COUNT) return 0;
    uint32_t caps;
    std::memcpy(&caps, &project->cardInfo[head][RUVO_SCANNER_INFO_INPUT_CAPS], sizeof caps);
    return caps;
}

uint8_t cardByte(const projectData *project, int head, int offset) {
    // The offset comes from the caller, so it is checked too. A returned 0 can mean a zero byte or
    // a rejected argument.
    if (!project || head < 0 || head >= SKRV_HEAD_COUNT || offset < 0 || offset >= SCANNER_CARD_INFO_SIZE) return 0;
    return project->cardInfo[head][offset];
}

}  // namespace devset

// Widened to 64 bits, so the result has one size whatever the platform's time_t is.
int64_t nowSeconds() { return int64_t(std::time(nullptr)); }
