/*
 * Translates a pen record to and from its big-endian chunk body, driven by one field table that
 * both directions share. Reading pads the body with zeros, decodes it and then fills in what the
 * version found in it did not know yet. Writing encodes first and then overwrites a few words in
 * the body, so the pen itself stays unchanged. A separate step after a load brings the pen lists
 * to one length by cloning.
 */
#include "model/files/penChunk.h"

#include <cstring>

#include "model/projectData.h"
#include "ruvo_util.h"

namespace {

#define PEN_FIELD(member, kind) \
    chunkField { offsetof(penData, member), sizeof(penData::member), chunkFieldType::kind }
// Covers everything from first to last inclusive, so it depends on the order in which penData
// declares its members: one inserted between them is taken in with the same kind.
#define PEN_RANGE(first, last, kind)                                                                          \
    chunkField {                                                                                              \
        offsetof(penData, first), offsetof(penData, last) + sizeof(penData::last) - offsetof(penData, first), \
            chunkFieldType::kind                                                                              \
    }

const chunkField PEN_FIELDS[] = {
    PEN_RANGE(power, flags, be32),
    PEN_RANGE(head, name, bytes),
    PEN_RANGE(penVersion, waveform, be32),
    PEN_FIELD(skyActivationThreshold, be16),
    PEN_FIELD(reserved362, reserved),
    PEN_RANGE(fadeInDistance, params372, be32),
    PEN_FIELD(greyCurve, be16),
    PEN_FIELD(reserved434, reserved),
    PEN_RANGE(powerRampTime, jumpSpeedFactor, be32),
    PEN_RANGE(reserved456, reserved460, reserved),
    PEN_RANGE(processControllerTable, param1304, be32),
    PEN_FIELD(reserved1308, be32),
};
constexpr size_t PEN_FIELD_COUNT = sizeof(PEN_FIELDS) / sizeof(PEN_FIELDS[0]);

// The tests build on each other: a version 5 pen skips the steps below 5 and runs those for 6, 7,
// 8 and 9. Version 0, which a body ending before the version word yields, runs them all.
void upgradePen(penData &pen) {
    const int32_t v = pen.penVersion;
    if (v < 2) {
        pen.skyActivationThreshold = 1000;
        pen.fadeInDistance = 3000;
        pen.fadeOutDistance = 3000;
    }
    if (v < 3) std::memset(pen.params372, 0, sizeof(pen.params372));
    // A straight line in steps of 425: point 0 is 0, point 1 is 425 and point 6 is 2550.
    if (v < 4)
        for (int point = 0; point < 7; ++point) pen.greyCurve[point] = static_cast<uint16_t>(425 * point);
    if (v < 5) {
        pen.powerRampTime = 100000;
        pen.maxZIncrement = 1000;
        pen.maxZSpeed = 2500;
    }
    // Outside the version tests, because a zero here is replaced whatever the version.
    if (pen.maxZSpeed == 0) pen.maxZSpeed = 2500;
    if (v < 6) {
        pen.trackingError = 0;
        pen.jumpSpeedFactor = 0;
    }
    if (v < 7) std::memset(pen.processControllerTable, 0, sizeof(pen.processControllerTable));
    if (v < 8) {
        pen.furtherValues[0] = pen.power;
        pen.furtherValues[1] = pen.frequency;
        pen.furtherValues[2] = pen.laserOffDelay;
        pen.furtherValues[3] = pen.laserOnDelay;
        pen.tabDepth = 100;
        pen.tabWidth = 500;
        pen.wobbleAmpFuzz = 0;
        pen.wobbleFreqFuzz = 0;
        pen.wobbleMode = 1;
        pen.wobbleUpdateFreq = 20000;
    }
    if (v < 9) pen.param1304 = 100000;
    // Cleared for all versions: writePenChunk puts 1000 into the first of these words, and that
    // value must not stay in the pen in memory.
    pen.reserved456 = 0;
    pen.reserved460 = 0;
    pen.reserved1308[0] = 0;
    pen.reserved1308[1] = 0;
}

}  // namespace

const chunkField *penFields(size_t *count) {
    if (count) *count = PEN_FIELD_COUNT;
    return PEN_FIELDS;
}

void writePenChunk(const penData &pen, int head, uint8_t *body) {
    encodeChunkFields(PEN_FIELDS, PEN_FIELD_COUNT, &pen, body, PEN_CHUNK_SIZE);
    body[offsetof(penData, head)] = static_cast<uint8_t>(head);
    ruvo_util_put_be32(body + offsetof(penData, penVersion), PEN_VERSION);
    // Readers of older releases expect a factor of 1.0 in the spare words.
    ruvo_util_put_be32(body + offsetof(penData, reserved456), 1000);
    ruvo_util_put_be32(body + offsetof(penData, reserved460), 0);
}

void readPenChunk(const uint8_t *body, size_t length, penData *pen) {
    if (!pen) return;
    uint8_t raw[PEN_CHUNK_SIZE] = {};
    if (body) std::memcpy(raw, body, length < PEN_CHUNK_SIZE ? length : PEN_CHUNK_SIZE);
    decodeChunkFields(PEN_FIELDS, PEN_FIELD_COUNT, raw, pen, PEN_CHUNK_SIZE);
    upgradePen(*pen);
}

void equalisePenLists(projectData *data) {
    if (!data) return;
    int longest = -1;
    size_t longestSize = 0;
    for (int list = 0; list < SKRV_HEAD_COUNT; ++list) {
        const penList *pens = data->penLists[list];
        // The strict comparison keeps the first of equally long lists and never picks an empty
        // one.
        if (pens && pens->size() > longestSize) {
            longest = list;
            longestSize = pens->size();
        }
    }
    if (longest < 0) return;
    const penList &reference = *data->penLists[longest];
    for (int list = 0; list < SKRV_HEAD_COUNT; ++list) {
        penList *pens = data->penLists[list];
        if (list == longest || !pens) continue;
        try {
            // With the room reserved up front, push_back below cannot throw and lose a copy that
            // no list owns yet.
            pens->reserve(longestSize);
        } catch (...) {
            continue;
        }
        for (size_t index = pens->size(); index < longestSize; ++index) {
            penData *copy = clonePen(*reference[index]);
            // Stopping, rather than skipping one pen, keeps the indices of this list in step with
            // the reference list.
            if (!copy) break;
            pens->push_back(copy);
        }
    }
}
