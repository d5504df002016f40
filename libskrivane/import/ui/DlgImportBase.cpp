/*
 * Gives the import dialogs their common modal run and event routing. A derived constructor builds
 * its controls and then calls bindButtons, which sends events to the derived OnButton. ShowModal
 * hides the owner, fits and places the dialog, and brings the owner back afterwards, so the owner
 * must outlive the call.
 */
#include "import/ui/DlgImportBase.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "model/elements/entityServices.h"

DlgImportBase::DlgImportBase(wxWindow *ownerWindow, const wxString &title, engineInitData *engine)
    : DlgBase(entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr, wxID_ANY, title, engine,
              wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxEmptyString),
      owner(ownerWindow) {
    SetEscapeId(wxID_OK);
}

void DlgImportBase::offerCancel() { cancellable = true; }

void DlgImportBase::cancel() {
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void DlgImportBase::bindButtons() {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent &event) {
        // Without offerCancel, a wxID_CANCEL press goes to OnButton like any other id.
        if (cancellable && event.GetId() == wxID_CANCEL)
            cancel();
        else
            OnButton(event.GetId());
    });
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &event) { OnButton(event.GetId()); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { OnButton(wxID_OK); });
}

void DlgImportBase::onFocusLost(wxFocusEvent &event, int id) {
    OnButton(id);
    // Lets the control handle the focus change itself as well, which wxWidgets needs for native
    // controls.
    event.Skip();
}

// A centred top of 400 gives 160; one of 200 would give -40 and is held at 50.
int importDialogTop(int centredTop) { return std::max(50, centredTop - 240); }

void DlgImportBase::fitTitle() {
    // Window managers draw titles bold, beside an icon and the close box, and
    // cut what does not fit; the fields alone can leave the dialog narrower.
    wxClientDC dc(this);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const int wanted = dc.GetTextExtent(GetTitle()).x + FromDIP(TITLE_DECORATION_WIDTH);
    if (GetSize().x >= wanted) return;
    SetMinSize(wxSize(wanted, GetMinSize().y));
    SetSize(wanted, GetSize().y);
    Layout();
    Centre(wxBOTH);
}

int DlgImportBase::ShowModal() {
    if (owner) {
        owner->Lower();
        owner->Hide();
    }
    // Comes before the position is read, because widening centres the dialog again and would undo
    // the move upwards.
    fitTitle();
    Show();
    Raise();
    const wxPoint at = GetPosition();
    Move(at.x, importDialogTop(at.y));
    const int result = DlgBase::ShowModal();
    if (owner) {
        owner->Show();
        owner->Raise();
    }
    return result;
}
