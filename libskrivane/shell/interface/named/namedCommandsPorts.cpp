// Named commands on the ports of the command head's scanner card: the input
// capabilities, one input field read into the dispatcher's input value, and
// an output record built from the dispatcher's output value, mask and text.
// The record is the card's big-endian input/output record; each port flag
// names the one field it carries.
#include <cstring>

#include "marking/dataProcessing.h"
#include "ruvo_device.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"

namespace {

// Where a port flag's field lies in the record. A text port has its bytes
// at offset and their count in the byte at countOffset.
struct portField {
    uint32_t flag;
    int offset;
    int width;       // bytes: 1, 2 or 4; 0 for a text
    int maskOffset;  // -1: no mask
    int countOffset;
    bool readable;  // an input a host may read
};
const portField kPortFields[] = {
    {0x1, 4, 1, -1, -1, false},      {0x2, 5, 1, -1, -1, false},        {0x4, 18, 1, -1, -1, true},
    {0x8, 19, 1, -1, -1, true},      {0x10, 22, 2, -1, -1, true},       {0x20, 24, 2, -1, -1, true},
    {0x40, 26, 2, -1, -1, true},     {0x80, 28, 2, -1, -1, true},       {0x100, 30, 2, -1, -1, true},
    {0x200, 32, 2, -1, -1, true},    {0x400, 34, 2, -1, -1, true},      {0x800, 36, 2, -1, -1, true},
    {0x1000, 38, 2, -1, -1, true},   {0x2000, 6, 1, 8, -1, true},       {0x4000, 7, 1, 9, -1, true},
    {0x8000, 10, 2, 14, -1, true},   {0x10000, 12, 2, 16, -1, true},    {0x20000, 48, 4, 52, -1, true},
    {0x40000, 20, 2, -1, -1, true},  {0x80000, 40, 2, -1, -1, true},    {0x100000, 42, 2, -1, -1, true},
    {0x200000, 44, 2, -1, -1, true}, {0x400000, 56, 0, -1, 257, false}, {0x4000000, 261, 0, -1, 462, false},
};

const portField *findPort(uint32_t flag) {
    for (const portField &f : kPortFields)
        if (f.flag == flag) return &f;
    return nullptr;
}

// A value truncated to the field's width, stored big-endian.
void putField(uint8_t *record, int offset, int width, uint32_t value) {
    if (width == 1)
        record[offset] = uint8_t(value);
    else if (width == 2)
        ruvo_util_put_be16(record + offset, uint16_t(value));
    else
        ruvo_util_put_be32(record + offset, value);
}

uint32_t getField(const uint8_t *record, int offset, int width) {
    if (width == 1) return record[offset];
    if (width == 2) return ruvo_util_get_be16(record + offset);
    return ruvo_util_get_be32(record + offset);
}

int readInput(valueSlot value) {
    if (!markingEngineExists()) return RUVO_ERROR_NO_DEVICE;
    const unsigned head = unsigned(commandState().commandHead);
    unsigned caps = 0;
    const int rc = dataProcessing::getCardInputCaps(head, &caps);
    if (rc != RUVO_OK) return rc;
    // Exactly one port the card offers as an input.
    const portField *field = findPort(caps & slotUnsigned(value));
    if (!field || !field->readable) return RUVO_ERROR_INVALID_INPUT;
    ioControlData state;
    std::memset(&state, 0, sizeof state);
    const int read = dataProcessing::getCardIOState(head, &state);
    if (read != RUVO_OK) return read;
    commandState().cardInputValue =
        int(getField(reinterpret_cast<const uint8_t *>(&state), field->offset, field->width));
    return RUVO_OK;
}

int writeOutput(valueSlot value) {
    const uint32_t flag = slotUnsigned(value);
    const portField *field = findPort(flag);
    if (!field) return RUVO_ERROR_INVALID_INPUT;
    dataProcessing *engine = dataProcessingPtr;
    if (!engine || !markingEngineExists()) return RUVO_ERROR_NO_DEVICE;
    const namedCommandState &s = commandState();
    ioControlData io;
    std::memset(&io, 0, sizeof io);
    auto *record = reinterpret_cast<uint8_t *>(&io);
    ruvo_util_put_be32(record, flag);
    if (field->width) {
        putField(record, field->offset, field->width, uint32_t(s.cardOutputValue));
        if (field->maskOffset >= 0) putField(record, field->maskOffset, field->width, uint32_t(s.cardOutputMask));
    } else {
        // The text field holds 200 bytes, as the dispatcher's text does.
        const int length = s.cardOutputTextLength < 0 ? 0 : s.cardOutputTextLength;
        std::memcpy(record + field->offset, s.cardOutputText, size_t(length));
        record[field->countOffset] = uint8_t(length);
    }
    return engine->setCardOutputs(unsigned(s.commandHead), &io);
}

}  // namespace

bool runPortNamedCommand(int number, valueSlot value, int *rc) {
    switch (number) {
        case NC_GET_CARD_INP_CAPS: {
            int *out = slotPointer<int>(value);
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else if (!markingEngineExists()) {
                *rc = RUVO_ERROR_NO_DEVICE;
            } else {
                unsigned caps = 0;
                *rc = dataProcessing::getCardInputCaps(unsigned(commandState().commandHead), &caps);
                if (*rc == RUVO_OK) *out = int(caps);
            }
            return true;
        }
        case NC_GET_CARD_INP:
            *rc = readInput(value);
            return true;
        case NC_SET_CARD_OUTP:
            *rc = writeOutput(value);
            return true;
        default:
            return false;
    }
}
