// How a pen maps picture grey levels onto output grey levels: a gradient
// through seven levels (mode 0) or the curve through seven (input, output)
// points (mode 1). And a bitmap that knows whether the picture it was made
// from is still current.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/panel.h>

class wxDC;

class ruvoGreyMapPanel : public wxPanel {
  public:
    ruvoGreyMapPanel(wxWindow *parent, const wxSize &size, int mode);
    // Index outside 0..6 is ignored; a full repaint follows.
    void setOutputLevel(int index, double value);
    void setInputLevel(int index, double value);
    // The curve's colour follows the state, so enabling repaints.
    bool Enable(bool enable = true) override;
    // Draws the panel into dc over w x h; the paint handler and tests use it.
    void paintInto(wxDC &dc, int w, int h) const;
    double inputLevels[7] = {};
    double outputLevels[7] = {};
    int mode;

  private:
    void onPaint(wxPaintEvent &event);
    wxDECLARE_EVENT_TABLE();
};

class ruvoBitmap : public wxBitmap {
  public:
    ruvoBitmap() : valid(true) {}
    // An empty image gives an empty, invalid bitmap (the toolkit refuses to
    // convert it).
    explicit ruvoBitmap(const wxImage &image) {
        if (image.IsOk()) wxBitmap::operator=(wxBitmap(image, -1, 1.0));
        valid = IsOk();
    }
    ruvoBitmap(const ruvoBitmap &) = default;
    ruvoBitmap &operator=(const ruvoBitmap &other) {
        wxBitmap::operator=(other);
        valid = other.valid;
        return *this;
    }
    void invalidate() { valid = false; }
    bool isValid() const { return valid && IsOk(); }

  private:
    bool valid;
};
