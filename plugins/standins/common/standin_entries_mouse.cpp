// Entry points of drawing with the mouse and of handles: the host hands the
// mouse events of a view to the element being drawn, and tells it when the
// user moves one of its handles.
#include <mutex>

#include "ruvo_error.h"
#include "standin_exports.h"
#include "standin_instance.h"
#include "standin_kind.h"
#include "standin_panel.h"

namespace {

// Mouse bits the host sets (beside its modifier bits 0x40 Ctrl, 0x80 Shift).
constexpr uint32_t kLeftDown = 0x2, kLeftUp = 0x4, kDragging = 0x8, kRightDown = 0x10, kRightUp = 0x20;

// Takes the moved handle into the record and rebuilds the element.
void takeHandle(void *element, uint32_t index) {
    entityPluginRecord *rec = pluginRecordOf(element);
    standinInstance *inst = standinInstanceOf(element);
    const standinKind &kind = standinThisKind();
    if (!rec || !inst || !kind.takeHandle || !rec->handles || index >= rec->handleCount) return;
    const elementHandle moved = rec->handles[index];
    std::vector<uint8_t> record;
    {
        std::lock_guard<std::mutex> guard(inst->lock);
        kind.takeHandle(inst->record, moved, index);
        record = inst->record;
    }
    standinRebuild(element, kind, record);
    standinRefreshPanel(element);
}

}  // namespace

STANDIN_API int drvx_mouse_event(void *element, uint32_t flags, double x, double y, double z) {
    standinInstance *inst = standinInstanceOf(element);
    if (!inst) return RUVO_ERROR_INVALID_INPUT;
    const standinKind &kind = standinThisKind();
    if (!kind.mouse && !kind.drawBox) {
        if (flags & (kRightDown | kRightUp)) return RUVO_ERROR_UNDEFINED;
        return (flags & kLeftUp) ? RUVO_ERROR_ELEMENT_FINISHED : RUVO_OK;
    }
    std::vector<uint8_t> record;
    int rc;
    {
        std::lock_guard<std::mutex> guard(inst->lock);
        if (kind.mouse) {
            rc = kind.mouse(inst->record, flags, x, y, z);
        } else if (flags & (kRightDown | kRightUp)) {
            return RUVO_ERROR_UNDEFINED;
        } else {
            if (flags & kLeftDown) inst->press = drvx_vector3d{x, y, z};
            // Moving without a button changes nothing.
            if (!(flags & (kLeftDown | kLeftUp | kDragging))) return RUVO_OK;
            standinDragBox box;
            box.press = inst->press;
            box.pointer = drvx_vector3d{x, y, z};
            kind.drawBox(inst->record, box);
            rc = (flags & kLeftUp) ? RUVO_ERROR_ELEMENT_FINISHED : RUVO_OK;
        }
        record = inst->record;
    }
    if (rc == RUVO_OK || rc == RUVO_ERROR_ELEMENT_FINISHED) {
        const int built = standinRebuild(element, kind, record);
        if (built != RUVO_OK) return built;
        standinRefreshPanel(element);
    }
    return rc;
}

STANDIN_API void drvx_do_interaction(void *element, uint32_t value) { takeHandle(element, value); }

STANDIN_API void drvx_finish_interaction(void *element, uint32_t value) { takeHandle(element, value); }

static_assert(std::is_same<decltype(&drvx_mouse_event), drvx_mouse_event_fn>::value, "drvx_mouse_event");
static_assert(std::is_same<decltype(&drvx_do_interaction), drvx_do_interaction_fn>::value, "drvx_do_interaction");
static_assert(std::is_same<decltype(&drvx_finish_interaction), drvx_finish_interaction_fn>::value,
              "drvx_finish_interaction");
