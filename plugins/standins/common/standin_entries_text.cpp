// The entry point of the stand-ins that take their text from a data input
// (text, barcode): the host hands the input's text over before it
// regenerates the element.
#include <type_traits>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_instance.h"

STANDIN_API int drvx_set_char_input(void *element, const wxString *text) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !text) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    if (!kind.charInput) return RUVO_ERROR_NOT_APPLICABLE;
    try {
        std::vector<uint8_t> record;
        {
            std::lock_guard<std::mutex> guard(inst->lock);
            // The kind keeps what fits its record's text field.
            kind.charInput(inst->record, *text);
            record = inst->record;
        }
        return standinRebuild(element, kind, record);
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

// The entries have exactly the signatures the host calls them with.
static_assert(std::is_same<decltype(&drvx_set_char_input), drvx_set_char_input_fn>::value, "drvx_set_char_input");
