// The frame the vision dialogs share: a dialog of 890 x 550 pixels, centred,
// split at 260 pixels into a control pane on the left and, on the right, a
// still picture of the live image scaled to the pane's width with the
// dialog's own drawing over it.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/splitter.h>

#include "dialogs/DlgBase.h"

class entityLiveImage;
struct projectData;
struct engineInitData;

// The right pane: the still picture and what a dialog draws over it in
// picture pixels (scale = pane pixels per picture pixel).
class visionPicturePanel : public wxPanel {
  public:
    visionPicturePanel(wxWindow *parent, projectData *project);
    ~visionPicturePanel() override;

    // Renders the live image anew and keeps its picture; false when there
    // is none (the old picture stays). cutMargins false shows the picture
    // without crop margins.
    bool captureLiveImage(bool cutMargins);
    const wxBitmap &capturedBitmap() const { return m_capturedBitmap; }
    void setCapturedBitmap(const wxBitmap &bitmap);
    double displayScale() const { return m_displayScale; }

  protected:
    virtual void drawOverlay(wxDC &dc) { (void)dc; }
    projectData *m_project;

  private:
    void OnPaint(wxPaintEvent &event);
    void OnSize(wxSizeEvent &event);

    wxBitmap m_capturedBitmap;
    wxBitmap m_displayBitmap;
    double m_displayScale = 1.0;
};

// The dialog with its splitter: derived dialogs build their controls into
// controlPane() and hand their picture panel to split().
class DlgVisionFrame : public DlgBase {
  public:
    DlgVisionFrame(wxWindow *parent, const wxString &title, engineInitData *init);
    wxWindow *splitterWindow() const { return m_splitter; }
    wxPanel *controlPane() const { return m_controlPane; }
    void split(visionPicturePanel *picture);

  private:
    wxSplitterWindow *m_splitter;
    wxPanel *m_controlPane;
};

// A new RGB image block (subtype 1) of the picture, released by the caller;
// null without picture or memory.
typedef struct ruvoBinHead ruvoBinHead;
ruvoBinHead *rgbImageBlock(const wxImage &image);

// The canvas's live image while the camera runs, else null.
entityLiveImage *runningLiveImage();
// Refuses a vision dialog without a running camera (a live image and, with
// deviceOpen false, no open camera device): shows why and returns false.
bool cameraRunsFor(wxWindow *parent, engineInitData *init, bool deviceOpen = true);
