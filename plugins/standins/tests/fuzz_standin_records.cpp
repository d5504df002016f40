// Hostile records for every stand-in: the first byte picks the kind, the
// rest is the record (its version and length words made plausible on
// request, so that the kinds' own checks and their geometry are reached).
// Loading, saving, recalculating and, where it does not wait, the block or
// the input check must never crash, hang or read outside the record.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ruvo_error.h"
#include "standin_harness.h"

namespace {

struct fuzzKind {
    const char *library;
    uint16_t version;
    uint32_t size;
    bool variable;
    bool blocks;  // its block can be asked for without waiting
};

const fuzzKind kKinds[] = {
    {"pexo_pri_line", 1, 40, false, false},        {"pexo_pri_rectangle", 1, 52, false, false},
    {"pexo_pri_triangle", 1, 48, false, false},    {"pexo_pri_polygon", 1, 24, true, false},
    {"pexo_pri_bezier", 1, 28, true, false},       {"pexo_pri_circle", 2, 56, false, false},
    {"pexo_pri_spiral", 3, 60, false, false},      {"pexo_pri_dot", 1, 24, false, false},
    {"pexo_pri_text", 7, 1376, false, false},      {"pexo_pri_barcode", 4, 13388, false, false},
    {"pexo_pri_delay", 2, 16, false, false},       {"pexo_pri_exttrigger", 1, 12, false, true},
    {"pexo_pri_laseroutput", 7, 484, false, true}, {"pexo_pri_laserinput", 4, 956, false, false},
    {"pexo_pri_motion", 2, 48, false, false},      {"pexo_pri_serialport", 1, 2140, false, false},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

standinPlugin &pluginOf(size_t i) {
    static std::unique_ptr<standinPlugin> plugins[kKindCount];
    if (!plugins[i]) plugins[i].reset(new standinPlugin(kKinds[i].library));
    return *plugins[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const size_t which = data[0] % kKindCount;
    const int mode = (data[0] / kKindCount) % 3;
    const fuzzKind &k = kKinds[which];
    standinPlugin &p = pluginOf(which);
    if (!p.loaded()) __builtin_trap();

    std::vector<uint8_t> record(data + 1, data + size);
    if (mode == 1) {
        // Version and length words made plausible; short inputs padded, so
        // that the large records are reached too.
        if (record.size() < k.size) record.resize(k.size, 0);
        putBe16(record, 0, k.version);
        uint32_t length = k.size;
        if (k.variable) {
            // A point count that fits the bytes there are.
            const uint32_t countAt = k.size == 24 ? 16 : 20;
            const uint32_t room = uint32_t(std::min<size_t>(record.size(), 0xFFFF) - k.size) / 12;
            const uint32_t count = room ? ruvo_util_get_be32(&record[countAt]) % (room + 1) : 0;
            putBe32(record, countAt, int32_t(count));
            length = k.size + 12 * count;
        }
        putBe16(record, 2, uint16_t(length));
    } else if (mode == 2 && size > 3) {
        // The kind's own defaults with the input written over a part of
        // them: reaches the fields behind the header with sane neighbours.
        boundElement fresh(p);
        std::vector<uint8_t> base = fresh.saved();
        const uint32_t at = 4 + ((uint32_t(data[1]) << 8 | data[2]) % uint32_t(base.size() - 4));
        const size_t n = std::min<size_t>(size - 3, base.size() - at);
        std::memcpy(base.data() + at, data + 3, n);
        record.swap(base);
    }

    boundElement e(p);
    const int rc = e.load(record);
    const std::vector<uint8_t> saved = e.saved();
    if (rc == RUVO_OK || rc == RUVO_ERROR_OUT_OF_RANGE || rc == RUVO_ERROR_INVALID_INPUT) {
        if (p.recalculate) p.recalculate(e.handle(), 0);
    }
    if (k.blocks) {
        uint32_t routing = 0;
        void *block = nullptr;
        int32_t head = 0, scanhead = 0;
        if (p.getBinValue(e.handle(), &routing, &block, &head, &scanhead, 0) == RUVO_OK)
            p.releaseBinData(e.handle(), routing);
    }
    if (p.checkInputValue) {
        std::vector<uint8_t> state(472, 0);
        std::memcpy(state.data(), record.data(), std::min<size_t>(record.size(), state.size()));
        for (uint32_t head = 0; head < 9; ++head) p.checkInputValue(e.handle(), state.data(), head);
    }
    if (p.setCharInput && record.size() > 8) {
        const std::string bytes(reinterpret_cast<const char *>(record.data() + 4),
                                std::min<size_t>(record.size() - 4, 300));
        p.charInput(e.handle(), wxString::From8BitData(bytes.data(), bytes.size()));
    }
    // Whatever was refused, the element keeps a complete record.
    if (saved.size() < k.size) __builtin_trap();
    return 0;
}
