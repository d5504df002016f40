// The undo commands of the named-command interface. Steps are written and
// forgotten in the GUI thread, where the menu and the canvas record theirs;
// a host thread waits for the relay.
#include <vector>

#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/namedCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/undoSteps.h"

namespace {

// The selector list picks which name vector to count, and it runs only inside the relayed closure,
// so the project pointer is read in the GUI thread. On any error the host's integer is left
// untouched.
int stepCount(const std::vector<wxString> *(*list)(projectData *), valueSlot value) {
    int *out = slotPointer<int>(value);
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    return canvasCommandRelay().run([out, list] {
        const std::vector<wxString> *names = projectDataPtr ? list(projectDataPtr) : nullptr;
        if (!names) return int(RUVO_ERROR_NO_MORE_DATA);
        *out = int(names->size());
        return int(RUVO_OK);
    });
}

}  // namespace

bool runUndoCommand(int number, valueSlot value, int *rc) {
    switch (number) {
        case NC_ADD_UNDO_STEP: {
            // The slot is tested before slotAscii reads it. Undo switched off gives the same
            // answer as a missing name, and without engine init data undo counts as enabled.
            if (!slotPointer<const char>(value) || (engineInitPtr && engineInitPtr->disableUndo)) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            // The text is taken out of the slot here and captured by value, so the relayed closure
            // works on its own wxString and not on the host's buffer.
            const wxString name = slotAscii(value);
            *rc = canvasCommandRelay().run([name] {
                addUndoStep(switcherPtr, name, true, -1, nullptr);
                return int(RUVO_OK);
            });
            return true;
        }
        case NC_RESTART_UNDO:
            *rc = canvasCommandRelay().run([] {
                clearRedoSteps(switcherPtr);
                resetUndoSteps();
                return int(RUVO_OK);
            });
            return true;
        case NC_GET_UNDO_STEP_NUM:
            *rc = stepCount([](projectData *p) -> const std::vector<wxString> * { return p->undoStepNames; }, value);
            return true;
        case NC_GET_REDO_STEP_NUM:
            *rc = stepCount([](projectData *p) -> const std::vector<wxString> * { return p->redoStepNames; }, value);
            return true;
        default:
            // The result code stays unwritten for foreign numbers, so a caller must test the
            // return value before reading it.
            return false;
    }
}
