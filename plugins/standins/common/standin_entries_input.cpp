// The entry point of the stand-ins whose elements wait for an input state
// during the marking run (laser input).
#include <type_traits>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_instance.h"

STANDIN_API int drvx_check_input_value(void *element, const void *state, uint32_t head) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !state) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    if (!kind.checkInput) return RUVO_ERROR_NOT_APPLICABLE;
    std::lock_guard<std::mutex> guard(inst->lock);
    return kind.checkInput(standinRecordView(inst->record), static_cast<const uint8_t *>(state), head);
}

// The entries have exactly the signatures the host calls them with.
static_assert(std::is_same<decltype(&drvx_check_input_value), drvx_check_input_value_fn>::value,
              "drvx_check_input_value");
