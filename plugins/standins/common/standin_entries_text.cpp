// The entry point of the stand-ins that take their text from a data input
// (text, barcode): the host hands the input's text over before it
// regenerates the element.
#include <cstring>

#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "standin_exports.h"
#include "standin_instance.h"

namespace {
// Longest input text looked at; the engine's input block holds far less.
constexpr size_t kMostInputBytes = 65536;
}  // namespace

STANDIN_API int drvx_set_char_input(void *element, const char *text) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !text) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    if (!kind.charInput) return RUVO_ERROR_NOT_APPLICABLE;
    try {
        const wxString value = ruvo_unicode_charToStringUTF8(text, int(strnlen(text, kMostInputBytes)));
        std::vector<uint8_t> record;
        {
            std::lock_guard<std::mutex> guard(inst->lock);
            kind.charInput(inst->record, value);
            record = inst->record;
        }
        return standinRebuild(element, kind, record);
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}
