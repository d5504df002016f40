// The entry points of the stand-ins whose elements hand a block to the
// marking run (delay, external trigger, laser output, motion, serial port).
// The run calls them from its own thread, one block at a time per element.
#include <type_traits>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_instance.h"

STANDIN_API int drvx_get_bin_value(void *element, uint32_t *ioFlags, void **block, int32_t *head, int32_t *scanhead,
                                   uint8_t flag) {
    (void)flag;
    standinInstance *inst = standinInstanceOf(element);
    if (!inst || !ioFlags || !block || !head || !scanhead) return RUVO_ERROR_INVALID_INPUT;
    *block = nullptr;
    const standinKind &kind = standinThisKind();
    if (!kind.binValue) return RUVO_ERROR_NOT_APPLICABLE;
    std::vector<uint8_t> record;
    try {
        std::lock_guard<std::mutex> guard(inst->lock);
        if (inst->pending) return RUVO_ERROR_UNDEFINED;
        record = inst->record;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
    // The kind may wait (a delay, a serial answer): the instance is not
    // locked meanwhile.
    standinBinRequest request;
    const int rc = kind.binValue(standinRecordView(record), request);
    *head = request.head;
    *scanhead = request.scanhead;
    *ioFlags = request.routing;
    if (rc != RUVO_OK) {
        ruvo_util_release_bin_data(request.block);
        return rc;
    }
    std::lock_guard<std::mutex> guard(inst->lock);
    if (inst->pending) {
        ruvo_util_release_bin_data(request.block);
        return RUVO_ERROR_UNDEFINED;
    }
    inst->pending = request.block;
    *block = request.block;
    return RUVO_OK;
}

STANDIN_API int drvx_release_bin_data(void *element, uint32_t value) {
    (void)value;
    standinInstance *inst = standinInstanceOf(element);
    if (!inst) return RUVO_ERROR_INVALID_INPUT;
    std::lock_guard<std::mutex> guard(inst->lock);
    ruvo_util_release_bin_data(inst->pending);
    inst->pending = nullptr;
    return RUVO_OK;
}

STANDIN_API int drvx_continuous_stream(void *element, int32_t *head, int32_t *scanhead) {
    standinInstance *inst = standinInstanceOf(element);
    if (!head || !scanhead) return 0;
    *head = -2;
    *scanhead = 0;
    if (!inst) return 0;
    const standinKind &kind = standinThisKind();
    if (kind.streamTarget) {
        std::lock_guard<std::mutex> guard(inst->lock);
        kind.streamTarget(standinRecordView(inst->record), head, scanhead);
    }
    // No stand-in streams without the heads being flushed first.
    return 0;
}

// The entries have exactly the signatures the host calls them with.
static_assert(std::is_same<decltype(&drvx_get_bin_value), drvx_get_bin_value_fn>::value, "drvx_get_bin_value");
static_assert(std::is_same<decltype(&drvx_release_bin_data), drvx_release_bin_data_fn>::value, "drvx_release_bin_data");
static_assert(std::is_same<decltype(&drvx_continuous_stream), drvx_continuous_stream_fn>::value,
              "drvx_continuous_stream");
