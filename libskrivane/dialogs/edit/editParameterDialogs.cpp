/*
 * Connects the questions of the edit commands to modal dialogs. Installing registers four
 * callbacks: the general asker, which picks a dialog by the kind in the request, and one each for
 * the slice range, the slice arrangement and the group arrangement; removing clears the same four.
 * The dialogs live on the stack and run modally, so a command waits in its call until the user has
 * answered.
 */
#include "dialogs/edit/editParameterDialogs.h"

#include <wx/app.h>

#include "dialogs/edit/editParameters.h"
#include "dialogs/edit/DlgAutoResortParams.h"
#include "dialogs/edit/DlgDoubleValueInput.h"
#include "dialogs/edit/DlgExtrudeParams.h"
#include "dialogs/edit/DlgRange.h"
#include "dialogs/edit/DlgReduceParams.h"
#include "dialogs/edit/editDialogParts.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/autoArrangeDialog.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/edit/DlgAutoArrangeParams.h"
#include "model/engine_init_data.h"

namespace {

bool askWithDialog(editParameterRequest &request) {
    switch (request.dialog) {
        case EDIT_ASK_RESORT: {
            DlgAutoResortParams dialog(request.parent, translate("Rearrange Elements"));
            return dialog.ShowModal() == wxID_OK;
        }
        case EDIT_ASK_GROUND: {
            DlgDoubleValueInput dialog(request.parent, translate("Resolution"), translate("Vector length"),
                                       translate("mm"), 0, 0.0001, 100, inputControlOption(request.engine));
            // This dialog hands its number back in m_value, so it is stored here, and only after
            // OK; a cancel leaves the earlier length in place.
            if (dialog.ShowModal() != wxID_OK) return false;
            editParameters().groundVectorLength = dialog.m_value;
            return true;
        }
        case EDIT_ASK_REDUCE: {
            DlgReduceParams dialog(request.parent, translate("Geometry Reduction Parameters"));
            if (dialog.ShowModal() != wxID_OK) return false;
            // Written only after OK, so a cancelled request keeps the length it came with.
            request.smoothLength = dialog.m_smoothLength;
            return true;
        }
        case EDIT_ASK_EXTRUDE: {
            DlgExtrudeParams dialog(request.parent, translate("Extrusion Parameters"), request.engine);
            return dialog.ShowModal() == wxID_OK;
        }
        default:
            // An unknown kind counts as confirmed, the same answer askEditParameters gives with no
            // asker installed.
            return true;
    }
}

}  // namespace

void installEditParameterDialogs() {
    setEditParameterAsker(askWithDialog);
    sliceRangeDialog() = [](const wxString &title, int *start, int *end, int max) {
        DlgRange dialog(nullptr, title, start, end, 0, max);
        return dialog.ShowModal() == wxID_OK;
    };
    // The slice group arranges with the values last accepted however the
    // dialog ended.
    sliceArrangeDialog() = [](const wxString &title) {
        // The callback receives only a title, so project and engine are read from the globals at
        // the time of the call.
        DlgAutoArrangeParams dialog(nullptr, title, projectDataPtr, engineInitPtr);
        dialog.ShowModal();
    };
    autoArrangeDialog() = [](entityGroup *group) {
        // The cast gives null without a GUI application object; the dialog then opens without an
        // owner window.
        wxApp *app = dynamic_cast<wxApp *>(wxAppConsole::GetInstance());
        wxWindow *owner = app ? app->GetTopWindow() : nullptr;
        DlgAutoArrangeParams dialog(owner, translate("Auto-Arrange Elements"), group->project, group->engine);
        return dialog.ShowModal() == wxID_OK;
    };
}

void removeEditParameterDialogs() {
    setEditParameterAsker(nullptr);
    sliceRangeDialog() = nullptr;
    sliceArrangeDialog() = nullptr;
    autoArrangeDialog() = nullptr;
}
