/*
 * Builds a dialog's stock buttons through wxWidgets, then replaces each button's label with its
 * translation before the row joins the caller's sizer.
 */
#include "hostkit/buttonRow.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "model/resource_bundle.h"

void addButtonSizer(wxDialog *dialog, wxSizer *sizer, long flags) {
    if (!dialog || !sizer) return;
    wxSizer *buttons = dialog->CreateButtonSizer(flags);
    if (!buttons) return;
    bool anyButton = false;
    for (wxSizerItem *item : buttons->GetChildren()) {
        if (!item->IsWindow()) continue;
        if (auto *button = wxDynamicCast(item->GetWindow(), wxButton)) {
            // Stock labels carry mnemonics ("&Cancel"); the catalogue holds the plain texts.
            button->SetLabel(translate(button->GetLabelText()));
            anyButton = true;
        }
    }
    if (!anyButton) {
        // No parent sizer owns the row yet, so it is freed here; after Add, sizer owns it.
        delete buttons;
        return;
    }
    sizer->Add(buttons, 0, wxEXPAND | wxFIXED_MINSIZE);
}
