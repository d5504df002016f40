// Edits one working-area rectangle of a device plug-in's configuration
// (left, upper, width, height in millimetres) with a live preview: a small
// 2-D view of a private project in which the edited head's working area is
// replaced by the values being typed. The main project is never touched.
// The preview comes from the preview maker; without one the dialog has none.
#pragma once

#include <wx/dialog.h>

#include "model/engine_init_data.h"

class ruvoFloatCtrl;
struct projectData;

class DlgWorkingArea : public wxDialog {
  public:
    enum field { FIELD_LEFT, FIELD_UPPER, FIELD_WIDTH, FIELD_HEIGHT };

    // rectangle: the four values the configuration element holds; accuracy
    // the decimals shown; head the scanner head whose area is edited.
    DlgWorkingArea(wxWindow *parent, const wxString &title, const double rectangle[4], int accuracy,
                   projectData *project, engineInitData *init, int head);
    ~DlgWorkingArea() override;

    // The rectangle: what it came with, or after OK the limited input.
    void getRectangle(double out[4]) const;

    ruvoFloatCtrl *getInput(int f) const { return inputs[f]; }
    wxWindow *getPreview() const { return preview; }
    const projectData *getPreviewProject() const { return previewProject; }

    static constexpr int kZoomInId = 6401, kZoomOutId = 6402, kZoomAreaId = 6403;
    // Makes the private project; tests replace it to make it fail.
    static int (*initPreviewProject)(const engineInitData *init, projectData *data);

  private:
    static constexpr int kInputBase = 6410;
    void onCommand(wxCommandEvent &event);
    void onFocusLost(wxFocusEvent &event);
    double limited(int f);
    void buildPreviewProject(const projectData *source);

    double rect[4];
    ruvoFloatCtrl *inputs[4] = {};
    projectData *previewProject = nullptr;
    engineInitData previewInit;
    int head;
    engineInitData *init;
    wxWindow *preview = nullptr;
};
