/* A panel of a fixed size that paints one picture at its top left corner
 * and carries child windows (number fields, labels) at pixel positions
 * given on the picture, so a wizard can place its inputs beside the lines
 * they stand for. */
#ifndef RUVO_IMAGEPANEL_H
#define RUVO_IMAGEPANEL_H

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "ruvowx_export.h"

class RUVOWX_API ruvoImagePanel : public wxPanel {
  public:
    /* size is the panel's own size; the picture may be smaller and is not
     * scaled. */
    ruvoImagePanel(wxWindow *parent, wxWindowID id, const wxBitmap &picture, const wxSize &size,
                   const wxPoint &pos = wxDefaultPosition);

    /* Moves a child of this panel to pixel (x, y) of the picture. */
    void placeChild(wxWindow *child, int x, int y);
    const wxBitmap &GetPicture() const { return picture_; }
    void SetPicture(const wxBitmap &picture);

  private:
    void onPaint(wxPaintEvent &event);
    wxBitmap picture_;
};

#endif
