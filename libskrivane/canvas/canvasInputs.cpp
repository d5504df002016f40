// Text values for the data inputs of the project: hosts set them by canvas
// command, the marking run passes on what a controller reports. The text
// goes, tagged with its character-input channel, to the plug-in of every
// data input attached to a primary element.
#include "canvas/DrawCanvas.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "ruvo_device.h"
#include "ruvo_error.h"
#include "model/shellEngineThread.h"

namespace {

uint32_t channelOf(uint8_t inputType) {
    switch (inputType) {
        case 2:
            return RUVO_CHAR_IO2;
        case 3:
            return RUVO_CHAR_IO(3);
        case 4:
            return RUVO_CHAR_IO4;
        default:
            return RUVO_CHAR_IO5;
    }
}

// Refreshes the input and the elements that depend on it. Only the GUI
// thread touches elements and windows: from the marking run the refresh is
// handed over, and the input is looked up again by its uid there, since it
// may be gone by then.
void refreshInput(entityBase *input) {
    projectData *project = input->project;
    if (shellEngineThread().isEngineEventThread() || !project) {
        elementRefreshCallback(project, input);
        return;
    }
    const uint32_t uid = input->uid;
    shellEngineThread().postToEngineThread([project, uid] {
        if (projectDataPtr != project || !project->rootGroup) return;
        if (entityBase *again = project->rootGroup->findByUid(uid, false)) elementRefreshCallback(project, again);
    });
}

}  // namespace

int DrawCanvas::setInputs(wxWindow *canvas, entityBase *element, uint8_t inputType, const wxString &text,
                          bool noUpdate) {
    if (!element) {
        writeLog(5, "setInputs(NULL)");
        return RUVO_ERROR_NOT_APPLICABLE;
    }
    writeLog(3, "setInputs(%s, %d, %s, %d)", readTextField(element->record.name, sizeof element->record.name).ToAscii().data(),
             inputType, text.ToAscii().data(), noUpdate ? 1 : 0);
    if (element->isGroupKind()) {
        auto *group = static_cast<entityGroup *>(element);
        int r = RUVO_ERROR_NO_MORE_DATA;
        childIterator it;
        for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it)) {
            const int c = setInputs(canvas, child, inputType, text, noUpdate);
            if (r != RUVO_OK) r = c;
        }
        return r;
    }
    if (element->type != ENTITY_TYPE_PRIMARY) return RUVO_ERROR_NO_MORE_DATA;
    entityBase *input = element->getInputElement();
    if (!input) return RUVO_ERROR_NO_MORE_DATA;
    drvxExternalIOLib *lib = input->library;
    if (!lib || !lib->hasSetRuvoCharInput()) return RUVO_ERROR_NO_MORE_DATA;
    lib->select(input, getProjectFlags(input->project, input->getEngineData()), false);
    const int r = lib->setRuvoCharInput(input, channelOf(inputType), text, noUpdate);
    if (!noUpdate) refreshInput(input);
    return r;
}
