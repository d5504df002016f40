// The projector alignment tool window: moves, zooms, skews and rotates the
// projected picture live and, on OK, stores the alignment and the projector
// window's place in the machine settings, from which the projector window
// restores them at the next start. Not modal, no Cancel: it is left by OK
// or by choosing "Adjust projector" again. The projector window is the
// canvas room's: the dialog drives it through the preview maker.
#pragma once

#include <wx/dialog.h>

class ruvoFloatCtrl;
class wxCheckBox;
struct engineInitData;
struct projectData;

class DlgProjection : public wxDialog {
  public:
    static constexpr int kRows = 6;
    enum row { ROW_OFFSET_X, ROW_OFFSET_Y, ROW_ZOOM, ROW_CORRECTION_X, ROW_CORRECTION_Y, ROW_ROTATION };

    DlgProjection(wxWindow *parent, engineInitData *init, projectData *project, wxWindow *projector);
    ~DlgProjection() override = default;

    // Hides the dialog, stores every value x 1000 and the border choice and
    // the projector window's place, saves the machine settings. The save's
    // result.
    int applySettings();
    // Shown and editing (cleared by applySettings).
    bool isOpen() const { return open; }

    // The "Adjust projector" command: an open dialog is applied and deleted;
    // otherwise a closed one left over is deleted and a new one shown. slot
    // holds the dialog between calls.
    static void toggle(DlgProjection **slot, wxWindow *parent, engineInitData *init, projectData *project,
                       wxWindow *projector);

    ruvoFloatCtrl *getInput(int r) const { return inputs[r]; }
    wxCheckBox *getBorderBox() const { return border; }
    static int minusId(int r) { return kMinusBase + r; }
    static int plusId(int r) { return kPlusBase + r; }

  private:
    static constexpr int kMinusBase = 6100;
    static constexpr int kPlusBase = 6110;
    static constexpr int kInputBase = 6120;
    static constexpr int kBorderId = 6130;

    void onCommand(wxCommandEvent &event);
    void onFocusLost(wxFocusEvent &event);
    double value(int r);
    void apply(int r, double v);
    double current(int r) const;

    engineInitData *init;
    projectData *project;
    wxWindow *projector;
    bool open = true;
    wxCheckBox *border = nullptr;
    ruvoFloatCtrl *inputs[kRows] = {};
};
