// What the small edit parameter dialogs share: their number fields, the
// way a field's loss of focus reaches the dialog's button handler, the
// option byte of the platform controls and the single layout they all use.
#pragma once

#include <cstdint>

class DlgBase;
class ruvoFloatCtrl;
class wxGridBagSizer;
class wxWindow;
struct engineInitData;

// The engine's input-control option (touch keyboard) for platform controls.
uint8_t inputControlOption(const engineInitData *engine);

// A number field that reports Enter; accuracy -1 shows what the value needs.
ruvoFloatCtrl *makeFloatField(wxWindow *parent, double value, int accuracy, uint8_t option, int width = -1);

// The field's loss of focus reaches the dialog as a button event carrying
// the field's id; the focus event goes on to other handlers.
void routeFocusLossToButton(DlgBase *dialog, wxWindow *field);

// The vertical sizer with the panel (grid) and the button row for buttons
// (wxOK, or wxOK | wxCANCEL); the dialog takes the size its sizer fits.
void layoutEditDialog(DlgBase *dialog, wxWindow *panel, wxGridBagSizer *grid, long buttons);

// A dialog with only OK: the close box (and Esc) end the modal run with
// wxID_CANCEL, so that nothing the user left in the fields is taken.
void closeWithoutAccepting(DlgBase *dialog);
