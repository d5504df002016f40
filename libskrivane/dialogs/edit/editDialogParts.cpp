/*
 * Shared pieces from which the edit dialogs are put together: number fields, the frame with its
 * buttons, and the handling of lost focus and of closing.
 */
#include "dialogs/edit/editDialogParts.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "dialogs/DlgBase.h"
#include "hostkit/buttonRow.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"

uint8_t inputControlOption(const engineInitData *engine) {
    // A null engine falls back to the global one; if that is null too, the option is 0.
    if (!engine) engine = engineInitPtr;
    return engine && engine->virtualKeyboard ? 1 : 0;
}

ruvoFloatCtrl *makeFloatField(wxWindow *parent, double value, int accuracy, uint8_t option, int width) {
    // The fresh id lets a dialog's handler tell its fields apart, and wxTE_PROCESS_ENTER makes
    // Enter arrive as wxEVT_TEXT_ENTER.
    return new ruvoFloatCtrl(parent, wxWindow::NewControlId(), value, accuracy, wxDefaultPosition, wxSize(width, -1),
                             wxTE_PROCESS_ENTER, option);
}

void routeFocusLossToButton(DlgBase *dialog, wxWindow *field) {
    field->Bind(wxEVT_KILL_FOCUS, [dialog, field](wxFocusEvent &event) {
        // Skip() lets the control do its own focus handling as well.
        event.Skip();
        wxCommandEvent button(wxEVT_BUTTON, field->GetId());
        button.SetEventObject(field);
        dialog->GetEventHandler()->ProcessEvent(button);
    });
}

// Call this once the grid is filled, because the dialog is sized to its contents at the end.
void layoutEditDialog(DlgBase *dialog, wxWindow *panel, wxGridBagSizer *grid, long buttons) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(dialog, top, buttons);
    dialog->SetSizerAndFit(top);
}

void closeWithoutAccepting(DlgBase *dialog) {
    // By default wxDialog answers Esc with the OK button when there is no Cancel, which would
    // accept the input.
    dialog->SetEscapeId(wxID_NONE);
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent &event) {
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent &event) {
        if (event.GetKeyCode() == WXK_ESCAPE && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
}
