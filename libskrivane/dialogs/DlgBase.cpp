#include "dialogs/DlgBase.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>
#include <atomic>

#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "model/shellMainWindow.h"

wxImage DlgBase::lastDialogSnapshot;

namespace {

std::atomic<unsigned long> g_snapshots{0};
std::atomic<DlgBase::screenGrabber> g_grabber{nullptr};

// Smaller pictures come from dialogs that were never laid out; they show
// nothing a reader of the bug report could use.
const int minSavedSide = 20;

}  // namespace

DlgBase::DlgBase(wxWindow *parent, wxWindowID, const wxString &title, engineInitData *initData, const wxPoint &pos,
                 const wxSize &size, long style, const wxString &name)
    : wxDialog(parent, wxID_ANY, title, pos, size, style, name),
      init(initData),
      snapshotTimer(this, snapshotTimerId),
      snapshotMutex(ruvo_thread_mutex_create()) {
    Bind(wxEVT_DESTROY, &DlgBase::OnDestroy, this, wxID_ANY);
    Bind(wxEVT_SHOW, &DlgBase::OnShow, this, wxID_ANY);
    Bind(wxEVT_TIMER, &DlgBase::OnTimer, this, wxID_ANY);
}

DlgBase::~DlgBase() {
    // The destroy event must reach OnDestroy while this object is whole;
    // the base destructors would send it only after this one has run.
    SendDestroyEvent();
    {
        // A capture in progress finishes before the timer goes.
        ruvoMutexLocker lock(snapshotMutex);
        snapshotTimer.Stop();
    }
    ruvo_thread_mutex_release(snapshotMutex);
    snapshotMutex = nullptr;
}

void DlgBase::AddPendingEvent(const wxEvent &event) { wxDialog::AddPendingEvent(event); }

void DlgBase::restartSnapshotTimer() { snapshotTimer.StartOnce(snapshotDelayMs); }

void DlgBase::OnShow(wxShowEvent &event) {
    event.Skip();
    if (event.IsShown() && firstShow) {
        firstShow = false;
        restartSnapshotTimer();
    }
}

void DlgBase::OnTimer(wxTimerEvent &event) {
    if (event.GetId() != snapshotTimerId) {
        event.Skip();
        return;
    }
    captureSnapshot();
}

void DlgBase::OnDestroy(wxWindowDestroyEvent &event) {
    event.Skip();
    // Children's destroy events pass here too; only the dialog's own counts.
    if (event.GetEventObject() == this && IsShown()) captureSnapshot();
}

void DlgBase::captureSnapshot() {
    ruvoMutexLocker lock(snapshotMutex);
    wxWindowDC window(this);
    const wxSize size = window.GetSize();
    if (size.x <= 0 || size.y <= 0) return;
    wxImage picture;
    if (screenGrabber grab = g_grabber.load()) picture = grab(wxRect(GetScreenPosition(), size));
    if (!picture.IsOk() || picture.GetWidth() != size.x || picture.GetHeight() != size.y) {
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC memory(bitmap);
            memory.Clear();
            memory.Blit(0, 0, size.x, size.y, &window, 0, 0, wxCOPY);
        }
        picture = bitmap.ConvertToImage();
    }
    lastDialogSnapshot = picture;
    ++g_snapshots;
}

bool DlgBase::saveSnapshot(const wxString &path) {
    if (!lastDialogSnapshot.IsOk() || lastDialogSnapshot.GetWidth() < minSavedSide ||
        lastDialogSnapshot.GetHeight() < minSavedSide)
        return false;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The caller reports a failed save itself; wxWidgets would pop up a box of its own.
    wxLogNull quiet;
    return lastDialogSnapshot.SaveFile(path, wxBITMAP_TYPE_PNG);
}

unsigned long DlgBase::snapshotsTaken() { return g_snapshots.load(); }

void DlgBase::setScreenGrabber(screenGrabber grab) { g_grabber = grab; }

DlgBaseRootBook::DlgBaseRootBook(DlgBase *parent, wxWindowID, const wxPoint &pos, const wxSize &size, long,
                                 const wxString &name)
    : wxNotebook(parent, wxID_ANY, pos, size, 0, name), owner(parent) {
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &DlgBaseRootBook::OnPageChanged, this, wxID_ANY);
}

DlgBaseRootBook::DlgBaseRootBook(DlgBase *ownerDialog, wxWindow *parent, wxWindowID, const wxPoint &pos,
                                 const wxSize &size, long, const wxString &name)
    : wxNotebook(parent, wxID_ANY, pos, size, 0, name), owner(ownerDialog) {
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &DlgBaseRootBook::OnPageChanged, this, wxID_ANY);
}

DlgBaseRootBook::~DlgBaseRootBook() = default;

void DlgBaseRootBook::OnPageChanged(wxBookCtrlEvent &event) {
    event.Skip();
    // Nested notebooks of the pages report their changes through here too.
    if (event.GetEventObject() == this && owner) owner->restartSnapshotTimer();
}

void fitScrolledPage(wxDialog *dialog, wxScrolledWindow *page, wxSizer *sizer) {
    if (!page || !sizer) return;
    page->Layout();
    page->EnableScrolling(false, true);
    page->SetScrollRate(0, 10);
    const wxSize size = sizer->Fit(page);
    // A page taller than the display leaves room for would push the
    // dialog's button row off the screen, and GTK, given less than the page
    // asks for, lays the notebook out with negative sizes: such a page asks
    // for what the display allows and scrolls the rest.
    constexpr int dialogRoom = 300;  // title bar, header, tabs and button row
    const int display = wxDisplay::GetFromWindow(dialog ? static_cast<wxWindow *>(dialog) : page);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    wxSize least = size;
    least.y = std::min(size.y, std::max(200, area.height - dialogRoom));
    page->SetMinSize(least);
    page->SetMaxSize(size);
    // The fit gave the page its whole height, which GTK would keep asking for.
    if (least.y < size.y) page->SetSize(least);
}

wxBitmap markDialogBitmap(const char *name, const char *artId) {
    wxBitmap b = shellMainWindow().loadIcon(name, nullptr);
    if (b.IsOk()) return b;
    return wxArtProvider::GetBitmap(wxString::FromAscii(artId), wxART_BUTTON);
}
