// A small panel for one X/Y coordinate pair: two labelled number fields,
// framed top-left and bottom-right by square spacers so that a grid of
// them reads as a grid of points.
#pragma once

#include <wx/panel.h>

class ruvoFloatCtrl;
class wxStaticText;

namespace tarvisk {

class coordField : public wxPanel {
  public:
    coordField(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, double x, double y,
               int spacerSize, bool fieldFlag);

    // The field's number limited to min .. max.
    double getX(double min, double max);
    double getY(double min, double max);
    void setX(double value);
    void setY(double value);

    // Show and Enable act on the labels and fields only, so the panel keeps
    // its place in its parent's layout. They return the Y field's answer.
    bool Show(bool show = true) override;
    bool Enable(bool enable = true) override;

    ruvoFloatCtrl *xField() const { return fieldX; }
    ruvoFloatCtrl *yField() const { return fieldY; }

  private:
    ruvoFloatCtrl *fieldX;
    ruvoFloatCtrl *fieldY;
    wxStaticText *labelX;
    wxStaticText *labelY;
};

}  // namespace tarvisk
