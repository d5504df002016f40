// Stand-in of the serial-number data input: it keeps and returns its
// record and hands its parent a plain counter as text, start value first,
// then one increment further with every text.
//
// Record (6564 bytes, version 1): 4 start value, 8 increment, 12 beat
// count, 16 beat offset, 20 reset value, 24 reset time, 28 flags (0x2 reset
// at value, 0x10 reset at time), 32 time offset, 36 instance seed (host
// order), 44 u8 minimum digits, 45 u8 number base (2-36; others count in
// tens), 316 text (UTF-32BE, 128 characters); the other bytes are kept.
// Only start value, increment, minimum digits and base shape the text.
#include <string>
#include <type_traits>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_instance.h"

namespace {

constexpr uint32_t kSize = 6564;
constexpr uint32_t kStart = 4, kIncrement = 8, kMinDigits = 44, kBase = 45;

void defaults(std::vector<uint8_t> &r) { standinPutBe32(r, kIncrement, 1); }

std::string counterText(int64_t value, uint32_t base, uint32_t minDigits) {
    if (base < 2 || base > 36) base = 10;
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % base]);
        magnitude /= base;
    } while (magnitude);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Serial Number";
    k.description = "Feed a running number to an element";
    k.commandId = 11020;
    k.version = 1;
    k.size = kSize;
    k.defaults = defaults;
    return k;
}

STANDIN_API int drvx_get_char_output(void *element, wxString *text) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !text) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> guard(inst->lock);
    const standinRecordView r(inst->record);
    const int64_t value = int64_t(r.i32(kStart)) + int64_t(r.i32(kIncrement)) * int64_t(inst->outputs++);
    *text = wxString::FromAscii(counterText(value, r.u8(kBase), r.u8(kMinDigits)).c_str());
    return RUVO_OK;
}

static_assert(std::is_same<decltype(&drvx_get_char_output), drvx_get_char_output_fn>::value, "drvx_get_char_output");
