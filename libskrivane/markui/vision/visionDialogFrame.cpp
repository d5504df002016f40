/*
 * Turns the running live image into a still picture, paints it scaled to its pane and sets it
 * beside a pane of controls. captureLiveImage renders under the live image's lock and passes the
 * result to setCapturedBitmap, which drops the scaled copy; the next paint rebuilds that copy and
 * then calls drawOverlay. A derived dialog must fill the control pane before it calls split(),
 * because split() measures those controls.
 */
#include "markui/vision/visionDialogFrame.h"

#include <wx/dcbuffer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>

#include "canvas/viewPainter.h"
#include "elements/entityLiveImage.h"
#include "model/resource_bundle.h"
#include "ruvo_margin.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

bool isMessageBoxEnabled(const engineInitData *rec);

ruvoBinHead *rgbImageBlock(const wxImage &image) {
    if (!image.IsOk()) return nullptr;
    // Multiplied in 64 bits so that a large picture cannot wrap before the check: 30000 x 30000 x
    // 3 is 2700000000, more than the int32_t length below can hold, and gives null.
    const uint64_t size = uint64_t(image.GetWidth()) * image.GetHeight() * 3;
    if (size == 0 || size > 0x7fffffffull) return nullptr;
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, int32_t(size));
    if (!block) return nullptr;
    ruvo_util_put_be32(&block->param1, uint32_t(image.GetWidth()));
    ruvo_util_put_be32(&block->param2, uint32_t(image.GetHeight()));
    ruvo_util_put_be32(&block->param3, 24);
    std::memcpy(reinterpret_cast<uint8_t *>(block) + sizeof(ruvoBinHead), image.GetData(), size_t(size));
    return block;
}

entityLiveImage *runningLiveImage() { return activeLiveImage.load(); }

bool cameraRunsFor(wxWindow *parent, engineInitData *init, bool deviceOpen) {
    // Both conditions must hold; a live image alone is not enough when the caller reports its
    // device as closed.
    if (deviceOpen && runningLiveImage()) return true;
    ruvoMessageBox(nullptr, isMessageBoxEnabled(init),
                   translate("The camera is not running: start the video capture first."), translate("Error"),
                   wxOK | wxICON_ERROR, parent);
    return false;
}

visionPicturePanel::visionPicturePanel(wxWindow *parent, projectData *project)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_project(project) {
    // wxAutoBufferedPaintDC needs this style: OnPaint then fills the whole background itself and
    // nothing is erased beforehand, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &visionPicturePanel::OnPaint, this);
    Bind(wxEVT_SIZE, &visionPicturePanel::OnSize, this);
}

visionPicturePanel::~visionPicturePanel() = default;

bool visionPicturePanel::captureLiveImage(bool cutMargins) {
    entityLiveImage *live = runningLiveImage();
    if (!live) return false;
    std::shared_ptr<const wxImage> picture;
    {
        wxBusyCursor busy;
        // The lock spans the margin change, the rendering and the fetch, so that the picture taken
        // is the one rendered here. The shared pointer keeps it alive after the unlock.
        live->lock();
        if (!cutMargins) live->setCropMargins(0, 0, 0, 0);
        live->updateRendering(false, true);
        picture = live->getRenderedImage();
        live->unlock();
    }
    if (!picture || !picture->IsOk()) return false;
    setCapturedBitmap(wxBitmap(*picture));
    return true;
}

void visionPicturePanel::setCapturedBitmap(const wxBitmap &bitmap) {
    m_capturedBitmap = bitmap;
    // OnPaint rebuilds the scaled copy only when it is missing or its width differs, so without
    // this reset a new picture would stay hidden behind the old one in a pane of unchanged width.
    m_displayBitmap = wxBitmap();
    Refresh();
}

void visionPicturePanel::OnSize(wxSizeEvent &event) {
    Refresh();
    event.Skip();
}

void visionPicturePanel::OnPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (!m_capturedBitmap.IsOk() || m_capturedBitmap.GetWidth() <= 0) return;
    const int width = GetClientSize().GetWidth();
    if (width <= 0) return;
    // Scaling is slow, so its result is kept until the pane width changes. A 1280 x 960 picture in
    // a pane 640 wide gets scale 0.5 and height 480. The scale is set before drawOverlay runs, so
    // the drawing matches the bitmap.
    if (!m_displayBitmap.IsOk() || m_displayBitmap.GetWidth() != width) {
        wxBusyCursor busy;
        m_displayScale = double(width) / m_capturedBitmap.GetWidth();
        const int height = int(m_capturedBitmap.GetHeight() * m_displayScale);
        // A very flat picture can round down to no height: 1000 x 1 at scale 0.6 gives 0, and
        // there is nothing to draw.
        if (height <= 0) return;
        m_displayBitmap = wxBitmap(m_capturedBitmap.ConvertToImage().Scale(width, height, wxIMAGE_QUALITY_HIGH));
    }
    dc.DrawBitmap(m_displayBitmap, 0, 0);
    drawOverlay(dc);
}

DlgVisionFrame::DlgVisionFrame(wxWindow *parent, const wxString &title, engineInitData *init)
    : DlgBase(parent, wxID_ANY, title, init, wxPoint(300, 500), wxSize(860, 530),
              wxCAPTION | wxRESIZE_BORDER | wxFULL_REPAINT_ON_RESIZE) {
    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitter");
    // With gravity 0 the left pane keeps its width when the dialog is resized and the picture
    // takes the whole change.
    m_splitter->SetSashGravity(0);
    m_splitter->SetMinimumPaneSize(10);
    m_controlPane = new wxPanel(m_splitter, wxID_ANY);
}

void DlgVisionFrame::split(visionPicturePanel *picture) {
    // The controls keep the margin off the dialog's left border.
    ruvoKeepOffBorder(m_controlPane);
    // The controls' pane is 260 pixels wide, or as wide as its controls
    // need where their texts are wider: cut at 260 they lay under the picture.
    const int controls = m_controlPane->GetSizer() ? m_controlPane->GetSizer()->GetMinSize().x : 0;
    // The picture must be a child of the splitter. Controls that need 180 pixels get 260, controls
    // that need 300 get 300.
    m_splitter->SplitVertically(m_controlPane, picture, std::max(260, controls));
    m_splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [picture](wxSplitterEvent &e) {
        picture->Refresh();
        e.Skip();
    });
    SetSize(890, 550);
    Centre();
}
