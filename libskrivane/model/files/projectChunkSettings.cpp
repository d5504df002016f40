/*
 * Converts the project settings record to and from its big-endian chunk body. A field table, built
 * once on first use, drives the codec in both directions, and offsets in the body are the offsets
 * in the struct. Reading pads the body with zeros, decodes it and then upgrades the record step by
 * step according to the version it holds; some old values are fetched from the raw body. Writing
 * encodes the record and then overwrites parts of the body: the version, the cleared slots and the
 * copies in legacy places that older readers look at.
 */
#include "model/files/projectChunkSettings.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_util.h"

namespace {

// Takes offset and size from the struct itself, so moving or resizing a member of projectSettings
// changes the file format with it.
#define SETTINGS_FIELD(member, kind) \
    chunkField { offsetof(projectSettings, member), sizeof(projectSettings::member), chunkFieldType::kind }
// The fields from first to last inclusive, all of one kind.
#define SETTINGS_RANGE(first, last, kind)                                                                       \
    chunkField {                                                                                                \
        offsetof(projectSettings, first),                                                                       \
            offsetof(projectSettings, last) + sizeof(projectSettings::last) - offsetof(projectSettings, first), \
            chunkFieldType::kind                                                                                \
    }

constexpr uint32_t LEGACY_DOT = offsetof(projectSettings, legacyDot);

// The kind decides how the bytes are treated, so text and byte flags must not fall into a be32
// range. The table is a vector because the entries of the custom dots are added in a loop.
std::vector<chunkField> buildSettingsFields() {
    std::vector<chunkField> f = {
        SETTINGS_RANGE(version, partsCounterLimit, be32),
        SETTINGS_FIELD(reserved8, reserved),
        SETTINGS_RANGE(gridSizeX, mainWindowHeight, be32),
        // The legacy dot has the layout of a dot shape: a u16, two spare
        // bytes, five words.
        chunkField{LEGACY_DOT, 2, chunkFieldType::be16},
        chunkField{LEGACY_DOT + 2, 2, chunkFieldType::reserved},
        chunkField{LEGACY_DOT + 4, 20, chunkFieldType::be32},
        SETTINGS_RANGE(legacyScannerName, motionControllerName, bytes),
        SETTINGS_FIELD(reserved546, reserved),
        SETTINGS_FIELD(legacyHeadWords, be32),
        SETTINGS_FIELD(scannerControllerName, bytes),
        SETTINGS_FIELD(reserved4326, reserved),
        SETTINGS_RANGE(legacyFrequencyMin, legacyFrequencyMax, be32),
        SETTINGS_FIELD(reserved4336, reserved),
        SETTINGS_RANGE(legacyJumpSpeedMin, fieldOffsetZ, be32),
        SETTINGS_FIELD(videoCaptureName, bytes),
        SETTINGS_FIELD(reserved5810, reserved),
        SETTINGS_RANGE(imageCaptureX, imageCaptureHeight, be32),
        SETTINGS_RANGE(laserControllerName, zShifterName, bytes),
        SETTINGS_FIELD(reserved13328, reserved),
        SETTINGS_RANGE(legacyAxisBytes, markDialogTabs, bytes),
        SETTINGS_FIELD(reserved13527, reserved),
        SETTINGS_RANGE(readyPort, markingActiveFlags, be32),
        SETTINGS_RANGE(processBetweenSlicesProject, axisFlags, bytes),
        SETTINGS_FIELD(reserved15356, reserved),
        SETTINGS_FIELD(laserPowerDownSeconds, be16),
        SETTINGS_FIELD(ioSelectFolder, bytes),
        SETTINGS_RANGE(ioSelectInputPort, markDialogFlags, be32),
        SETTINGS_FIELD(reserved16460, reserved),
        SETTINGS_RANGE(legacyProcessControllerName, traceLogFile, bytes),
        SETTINGS_FIELD(reserved18078, reserved),
        SETTINGS_RANGE(editingAreaSizeX, markDialogFollowUpSeconds, be32),
        SETTINGS_FIELD(reserved18208, reserved),
        SETTINGS_RANGE(homeFlags, supportMeshColour, be32),
        SETTINGS_RANGE(processBeforeSlicesProject, processAfterSlicesProject, bytes),
        SETTINGS_FIELD(multiheadFlags, be32),
        SETTINGS_FIELD(headName, bytes),
    };
    auto add = [&f](size_t offset, size_t size, chunkFieldType type) {
        f.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(size), type});
    };
    // A custom dot mixes kinds, so it needs five entries of its own: the name, two spare bytes,
    // the 16-bit style, 20 bytes holding the five words from flags to slope, and the reserved
    // tail. One entry across the whole array could not express that.
    for (size_t dot = 0; dot < SKRV_CUSTOM_DOT_COUNT; ++dot) {
        const size_t base = offsetof(projectSettings, customDots) + dot * sizeof(customDot);
        add(base + offsetof(customDot, name), sizeof(customDot::name), chunkFieldType::bytes);
        add(base + offsetof(customDot, reserved256), 2, chunkFieldType::reserved);
        add(base + offsetof(customDot, style), 2, chunkFieldType::be16);
        add(base + offsetof(customDot, flags), 20, chunkFieldType::be32);
        add(base + offsetof(customDot, reserved280), sizeof(customDot::reserved280), chunkFieldType::reserved);
    }
    // These fields follow the custom dots in the table, which is why they are appended here and
    // not listed in the initialiser above.
    f.push_back(SETTINGS_FIELD(referencingOrder, bytes));
    f.push_back(SETTINGS_RANGE(interlockPort, word39528, be32));
    f.push_back(SETTINGS_FIELD(processControllerName, bytes));
    f.push_back(SETTINGS_RANGE(penFrequencyMin, confirmFlags, be32));
    return f;
}

const std::vector<chunkField> &settingsFields() {
    // Built by the first caller and never changed afterwards, so the pointer that
    // projectSettingsFields hands out stays valid while the program runs.
    static const std::vector<chunkField> fields = buildSettingsFields();
    return fields;
}

void fillHeadArray(headArray &array, int32_t value) {
    for (int32_t &entry : array) entry = value;
}

void fillFlagArray(headFlagArray &array, uint32_t value) {
    for (uint32_t &entry : array) entry = value;
}

// Big-endian word of the body as read, for the fields that older versions
// kept at other places.
int32_t rawWord(const uint8_t *raw, size_t offset) { return static_cast<int32_t>(ruvo_util_get_be32(raw + offset)); }

void setAlias(projectSettings &s, int controller, int axis, const char *alias) {
    writeTextField(s.axisAlias[controller][axis], sizeof(s.axisAlias[controller][axis]), alias);
}

// A limit pair in which either word is missing falls back to the full range.
void repairLimitPair(int32_t &minimum, int32_t &maximum) {
    // One zero resets both words: a pair of 0 and 20000 becomes 1 and 1000000, so the 20000 is not
    // kept.
    if (minimum == 0 || maximum == 0) {
        minimum = 1;
        maximum = 1000000;
    }
}

// Copies the shape only. The name and the reserved bytes of dot stay as they are, so the caller
// has to set the name itself.
void copyDotShapeFromLegacy(customDot &dot, const drvx_dot_shape &legacy) {
    dot.style = legacy.spiral;
    dot.flags = legacy.flags;
    dot.segments = legacy.segments;
    dot.outerRadius = legacy.radius;
    dot.innerRadius = legacy.inner_radius;
    dot.slope = legacy.pitch;
}

// Expects s already decoded and raw to be the same body, zero-padded to full size. The order of
// the steps matters, since later ones read what earlier ones filled in: the editing area takes
// head 0's field size, and the limits per head take the repaired legacy limits. The version in s
// is left as read; v only selects the steps.
void upgradeSettings(projectSettings &s, const uint8_t *raw) {
    const int32_t v = s.version;

    // Always converted; the spare half-word of the legacy dot is cleared.
    std::memset(reinterpret_cast<uint8_t *>(&s) + LEGACY_DOT + 2, 0, 2);
    // writeProjectSettingsChunk stores 0 in this word, so a file it wrote comes back with 1000
    // here, whatever the value was before saving.
    if (s.gridSizeZ == 0) s.gridSizeZ = 1000;

    if (v < 2) {
        s.legacyFrequencyMin = 1;
        s.legacyFrequencyMax = 1000000;
        s.legacyJumpSpeedMin = 1;
        s.legacyJumpSpeedMax = 1000000;
        s.legacyMarkSpeedMin = 1;
        s.legacyMarkSpeedMax = 1000000;
        std::memset(s.reserved4336, 0, sizeof(s.reserved4336));
    } else {
        repairLimitPair(s.legacyFrequencyMin, s.legacyFrequencyMax);
        repairLimitPair(s.legacyJumpSpeedMin, s.legacyJumpSpeedMax);
        repairLimitPair(s.legacyMarkSpeedMin, s.legacyMarkSpeedMax);
    }

    if (v >= 3) {
        // The width is settled first because a missing height is derived from it at 16:9: 160000 /
        // 16 * 9 gives 90000. Dividing first drops any remainder of the width below 16.
        if (s.imageCaptureWidth == 0) s.imageCaptureWidth = 160000;
        if (s.imageCaptureHeight == 0) s.imageCaptureHeight = s.imageCaptureWidth / 16 * 9;
    } else {
        // Versions 1-2 knew one head; its values sat at the legacy places.
        s.pilotPort[0] = s.legacyHeadWords[0];
        s.pilotBit[0] = s.legacyHeadWords[1];
        s.pilotFlags[0] = static_cast<uint32_t>(s.legacyHeadWords[2]);
        s.correctionFactorX[0] = s.legacyHeadWords[3];
        s.correctionFactorY[0] = s.legacyHeadWords[4];
        s.correctionOffsetX[0] = s.legacyHeadWords[5];
        s.correctionOffsetY[0] = s.legacyHeadWords[6];
        // Read from raw because bytes 8 to 31 belong to other fields in the present layout, so the
        // decoded record no longer shows them as field sizes and offsets.
        s.fieldSizeX[0] = rawWord(raw, 8);
        s.fieldSizeY[0] = rawWord(raw, 12);
        s.fieldSizeZ[0] = rawWord(raw, 16);
        s.fieldOffsetX[0] = rawWord(raw, 20);
        s.fieldOffsetY[0] = rawWord(raw, 24);
        s.fieldOffsetZ[0] = rawWord(raw, 28);
        std::memcpy(s.scannerControllerName[0], s.legacyScannerName, sizeof(s.legacyScannerName));
        // A square of 100000 whose X range runs from -50000 to 50000. It replaces whatever was
        // decoded for these fields.
        s.imageCaptureWidth = 100000;
        s.imageCaptureHeight = 100000;
        s.imageCaptureX = -50000;
        s.imageCaptureY = 50000;
    }

    if (v < 6) {
        s.markDialogTabs = 0;
        static const char *const aliases[2][4] = {{"A2", "B2", "C2", "D2"}, {"A3", "B3", "C3", "D3"}};
        for (int controller = 0; controller < 2; ++controller)
            for (int axis = 0; axis < 4; ++axis) setAlias(s, controller, axis, aliases[controller][axis]);
    }

    if (v < 9) {
        static const char *const aliases[2][3] = {{"D2", "E2", "F2"}, {"D3", "E3", "F3"}};
        for (int controller = 0; controller < 2; ++controller)
            for (int axis = 0; axis < 3; ++axis) {
                // The old bytes lie in one row, three to a controller: controller 1, axis 2 reads
                // byte 1 * 3 + 2 = 5. The flag of the fourth axis is not touched here.
                s.axisFlags[controller][axis] = s.legacyAxisBytes[controller * 3 + axis];
                setAlias(s, controller, axis, aliases[controller][axis]);
            }
    }

    if (v < 10) {
        s.laserPowerDownSeconds = 0;
        fillHeadArray(s.ioSelectInputPort, 0);
    }

    // Must come after the step for versions 1-2, which moves head 0's field size and offset to the
    // places read here.
    if (v < 14) {
        s.editingAreaSizeX = s.fieldSizeX[0];
        s.editingAreaSizeY = s.fieldSizeY[0];
        s.editingAreaSizeZ = s.fieldSizeZ[0];
        s.editingAreaLeft = s.fieldOffsetX[0];
        s.editingAreaTop = s.fieldOffsetY[0];
        s.editingAreaZ = s.fieldOffsetZ[0];
        s.editingAreaBorderColour = 0x902020;
    }

    if (v < 15) fillHeadArray(s.markDialogFollowUpSeconds, 0);
    std::memset(s.reserved18208, 0, sizeof(s.reserved18208));

    if (v < 17) {
        fillFlagArray(s.homeFlags, 0);
        fillHeadArray(s.homeX, 0);
        fillHeadArray(s.homeY, 0);
        fillHeadArray(s.homeZ, 0);
    }

    if (v < 18) fillHeadArray(s.pilotTimeoutMinutes, 250);

    if (v < 19) {
        s.meshColour = 0x323240;
        s.supportMeshColour = 0x645000;
    }

    if (v < 21) {
        // Older files get the value 1 for all entries, not 0, while the head names start empty.
        fillFlagArray(s.multiheadFlags, 1);
        std::memset(s.headName, 0, sizeof(s.headName));
    }

    if (v >= 23) {
        for (customDot &dot : s.customDots) {
            dot.reserved256 = 0;
            std::memset(dot.reserved280, 0, sizeof(dot.reserved280));
        }
    } else {
        // Older releases had one dot shape; every named dot starts as it.
        for (int dot = 1; dot < SKRV_CUSTOM_DOT_COUNT; ++dot) s.customDots[dot] = s.customDots[0];
        // Dot 0 is included, so after this all dots have the legacy shape. The loop before it
        // copied the whole of dot 0, name included, and this one changes the shape alone.
        for (customDot &dot : s.customDots) copyDotShapeFromLegacy(dot, s.legacyDot);
        // Done after the copying, so that the other dots do not take over this name.
        writeTextField(s.customDots[0].name, sizeof(s.customDots[0].name), translate("Default"));
    }

    // The nested test spares version 24: such a file keeps its referencing order and only has the
    // interlock fields reset, while anything older loses both.
    if (v < 25) {
        s.interlockPort = 0;
        s.interlockBit = -1;
        s.word39528 = 0;
        if (v < 24)
            for (auto &controller : s.referencingOrder)
                for (int axis = 0; axis < 4; ++axis) controller[axis] = 0;
    }

    // Only entry 0 is filled from the single old name; the size copied is that of the old field.
    if (v < 26)
        std::memcpy(s.processControllerName[0], s.legacyProcessControllerName, sizeof(s.legacyProcessControllerName));

    // One pair of limits used to serve all heads, so it is spread over every entry. The pairs were
    // set or repaired near the top: a version 10 file with a frequency pair of 0 and 20000 gives
    // all entries 1 and 1000000.
    if (v < 27) {
        fillHeadArray(s.penFrequencyMin, s.legacyFrequencyMin);
        fillHeadArray(s.penFrequencyMax, s.legacyFrequencyMax);
        fillHeadArray(s.jumpSpeedMin, s.legacyJumpSpeedMin);
        fillHeadArray(s.jumpSpeedMax, s.legacyJumpSpeedMax);
        fillHeadArray(s.markSpeedMin, s.legacyMarkSpeedMin);
        fillHeadArray(s.markSpeedMax, s.legacyMarkSpeedMax);
    }

    // The bit is set to -1 and not 0, as for the interlock above, because 0 would itself be a bit
    // number.
    if (v < 28) {
        s.confirmPort = 0;
        s.confirmBit = -1;
        s.confirmFlags = 0;
    }

    // Head 0 always has a working area to draw.
    if (s.fieldSizeX[0] <= 0) s.fieldSizeX[0] = 100000;
    // Negative sizes are replaced as well as zero. Just entry 0 is corrected; the other heads keep
    // the size that was read, even if it is zero.
    if (s.fieldSizeY[0] <= 0) s.fieldSizeY[0] = 100000;
    if (s.fieldSizeZ[0] <= 0) s.fieldSizeZ[0] = 100000;
}

}  // namespace

const chunkField *projectSettingsFields(size_t *count) {
    const std::vector<chunkField> &fields = settingsFields();
    if (count) *count = fields.size();
    return fields.data();
}

// The body must have room for PROJECT_SETTINGS_CHUNK_SIZE bytes. Encoding has to come first, since
// it fills in the plain fields and the lines after it replace some of them; settings itself stays
// unchanged.
void writeProjectSettingsChunk(const projectSettings &settings, uint8_t *body) {
    const std::vector<chunkField> &fields = settingsFields();
    encodeChunkFields(fields.data(), fields.size(), &settings, body, PROJECT_SETTINGS_CHUNK_SIZE);

    ruvo_util_put_be32(body + offsetof(projectSettings, version), PROJECT_SETTINGS_VERSION);
    // The reader puts its own value here.
    ruvo_util_put_be32(body + offsetof(projectSettings, gridSizeZ), 0);
    // The laser controllers of the nine heads are carried; the slots beyond
    // them are written empty.
    std::memset(body + offsetof(projectSettings, laserControllerName) + SKRV_HEAD_COUNT * SKRV_NAME_FIELD_BYTES, 0,
                sizeof(settings.laserControllerName) - SKRV_HEAD_COUNT * SKRV_NAME_FIELD_BYTES);
    // A head name keeps 125 characters and three zero characters.
    for (int head = 0; head < SKRV_HEAD_ARRAY_SIZE; ++head)
        std::memset(body + offsetof(projectSettings, headName) + head * sizeof(settings.headName[0]) + 250, 0, 6);

    // Copies for readers of older releases.
    const customDot &dot = settings.customDots[0];
    // The same 24 bytes that the table describes for the legacy dot: the style at 0, two zero
    // bytes, then five words at 4, 8, 12, 16 and 20. Custom dot 0 is the one an older reader sees,
    // matching the upgrade, which goes the other way.
    ruvo_util_put_be16(body + LEGACY_DOT, dot.style);
    ruvo_util_put_be16(body + LEGACY_DOT + 2, 0);
    ruvo_util_put_be32(body + LEGACY_DOT + 4, dot.flags);
    ruvo_util_put_be32(body + LEGACY_DOT + 8, dot.segments);
    ruvo_util_put_be32(body + LEGACY_DOT + 12, dot.outerRadius);
    ruvo_util_put_be32(body + LEGACY_DOT + 16, dot.innerRadius);
    ruvo_util_put_be32(body + LEGACY_DOT + 20, dot.slope);
    // Overwrites what the encoder put in the legacy field with the current name of head 0, so the
    // two cannot differ in the file.
    std::memcpy(body + offsetof(projectSettings, legacyScannerName), settings.scannerControllerName[0],
                SKRV_NAME_FIELD_BYTES);
    // The legacy places have room for one pair of each limit, so head 0 stands for all. Limits
    // that differ on other heads are kept only in the arrays per head.
    ruvo_util_put_be32(body + offsetof(projectSettings, legacyFrequencyMin), settings.penFrequencyMin[0]);
    ruvo_util_put_be32(body + offsetof(projectSettings, legacyFrequencyMax), settings.penFrequencyMax[0]);
    ruvo_util_put_be32(body + offsetof(projectSettings, legacyJumpSpeedMin), settings.jumpSpeedMin[0]);
    ruvo_util_put_be32(body + offsetof(projectSettings, legacyJumpSpeedMax), settings.jumpSpeedMax[0]);
    ruvo_util_put_be32(body + offsetof(projectSettings, legacyMarkSpeedMin), settings.markSpeedMin[0]);
    ruvo_util_put_be32(body + offsetof(projectSettings, legacyMarkSpeedMax), settings.markSpeedMax[0]);
}

bool readProjectSettingsChunk(const uint8_t *body, size_t length, projectSettings *settings) {
    // The parentheses at the end zero the buffer, so fields beyond a shorter body read as 0 and
    // the upgrade sees them as missing. nothrow turns a lack of memory into a false result instead
    // of an exception.
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[PROJECT_SETTINGS_CHUNK_SIZE]());
    // Returns before settings is written to, so a false from here leaves the caller's record as it
    // was.
    if (!raw || !settings) return false;
    // A null body counts as all zeros: the version is then 0, every upgrade step for older files
    // runs, and the result is a record of defaults. Bytes beyond the known size are ignored.
    if (body) std::memcpy(raw.get(), body, length < PROJECT_SETTINGS_CHUNK_SIZE ? length : PROJECT_SETTINGS_CHUNK_SIZE);
    const std::vector<chunkField> &fields = settingsFields();
    decodeChunkFields(fields.data(), fields.size(), raw.get(), settings, PROJECT_SETTINGS_CHUNK_SIZE);
    // Needs both forms: the decoded record to work on and the raw bytes for values that old
    // versions kept elsewhere.
    upgradeSettings(*settings, raw.get());
    return true;
}
