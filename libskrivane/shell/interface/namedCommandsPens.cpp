// The pen dialog command of the named-command interface. The dialog lives
// in the GUI thread; a host thread waits for the relay while it is shown.
#include "markui/pens/DlgPenSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/namedCommandIds.h"
#include "shell/interface/namedCommands.h"
#include "shell/window/MainWin.h"

bool runPenDialogCommand(int number, valueSlot value, int *rc) {
    if (number != NC_DLG_PEN) return false;
    const int pen = slotInt(value);
    const int head = commandState().commandHead;
    *rc = canvasCommandRelay().run([pen, head] {
        if (penSettingsDialog) return int(RUVO_ERROR_NO_RESOURCES);
        if (!projectDataPtr || !projectDataPtr->penLists[0] || projectDataPtr->penLists[0]->empty())
            return int(RUVO_ERROR_NO_MORE_DATA);
        DlgPenSettings *dialog =
            new DlgPenSettings(mainWindowPtr, translate("Pen settings"), projectDataPtr, pen, head, engineInitPtr);
        penSettingsDialog = dialog;
        dialog->ShowModal();
        if (penSettingsDialog == dialog) penSettingsDialog = nullptr;
        dialog->Destroy();
        return int(RUVO_OK);
    });
    return true;
}
