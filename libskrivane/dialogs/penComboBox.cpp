#include "dialogs/penComboBox.h"

#include <wx/dcmemory.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <memory>

#include "model/penData.h"
#include "model/penViews.h"
#include "model/projectData.h"

std::list<drvxPenComboBox *> penComboBoxes;

namespace {

wxColour toColour(uint32_t colour) { return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

wxBitmap swatch(uint32_t colour) {
    std::unique_ptr<wxBitmap> bitmap(createPenBitmap(colour));
    return *bitmap;
}

}  // namespace

wxBitmap *createPenBitmap(uint32_t colour) {
    wxBitmap *bitmap = new wxBitmap(20, 15);
    wxMemoryDC dc(*bitmap);
    dc.SetBackground(wxBrush(toColour(colour)));
    dc.Clear();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

drvxPenComboBox::drvxPenComboBox(wxWindow *parent, int, long style, projectData *data, const wxSize &size)
    : wxBitmapComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, size, 0, nullptr, style), project(data) {
    Enable(true);
    penComboBoxes.push_back(this);
}

drvxPenComboBox::~drvxPenComboBox() { penComboBoxes.remove(this); }

void drvxPenComboBox::fill() {
    const penList *list = project ? project->penLists[0] : nullptr;
    if (!list) return;
    Freeze();
    for (const penData *pen : *list) wxBitmapComboBox::Append(getPenName(*pen), swatch(pen->colour));
    Thaw();
    // A width asked for at creation, before the pens were in, would cut
    // their names: the box is at least as wide as its longest name needs.
    InvalidateBestSize();
    const wxSize best = GetBestSize(), min = GetMinSize();
    if (min.x < best.x) {
        SetMinSize(wxSize(best.x, min.y));
        // The page around it was laid out for the narrower box: lay it out
        // again, and let a scrolling page scroll over the new width.
        if (wxWindow *page = GetParent()) {
            page->Layout();
            if (auto *scrolled = dynamic_cast<wxScrolledWindow *>(page)) scrolled->FitInside();
        }
    }
}

bool drvxPenComboBox::Enable(bool enable) {
    if (enable && GetCount() == 0)
        fill();
    else if (!enable && IsEnabled())
        Clear();
    return wxBitmapComboBox::Enable(enable);
}

void drvxPenComboBox::SetString(unsigned int index, const wxString &name) { renamePenInAllCombos(index, name); }

int drvxPenComboBox::appendPen(const wxString &name, uint32_t colour, bool toAll) {
    if (!toAll) return wxBitmapComboBox::Append(name, swatch(colour));
    int last = 0;
    for (drvxPenComboBox *box : penComboBoxes) last = box->wxBitmapComboBox::Append(name, swatch(colour));
    return last;
}

void drvxPenComboBox::setPenColour(unsigned int index, uint32_t colour) {
    const wxBitmap bitmap = swatch(colour);
    for (drvxPenComboBox *box : penComboBoxes)
        if (box->GetCount() > index) box->SetItemBitmap(index, bitmap);
}

void renamePenInAllCombos(unsigned int index, const wxString &name) {
    for (drvxPenComboBox *box : penComboBoxes) {
        if (box->GetCount() <= index) continue;
        box->wxBitmapComboBox::SetString(index, name);
        box->Refresh();
    }
}

void insertPenInAllCombos(unsigned int index, const wxString &name, uint32_t colour) {
    // Empty boxes fill themselves from the pen list when they are enabled.
    for (drvxPenComboBox *box : penComboBoxes) {
        if (box->GetCount() == 0) continue;
        box->wxBitmapComboBox::Insert(name, swatch(colour), std::min(index, box->GetCount()));
    }
}

namespace {
// A pen the project appends shows in every filled chooser; registered when
// the library loads, since the model cannot name its windows.
const bool penViewsRegistered = (penAddedToViews() = insertPenInAllCombos, true);
}  // namespace
