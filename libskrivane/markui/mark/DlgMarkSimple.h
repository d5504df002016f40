// The compact "Mark" dialog: a stop button and the message line. The mark
// command opens it when marking is to start at once without a pilot-laser
// request; it starts its run loop by itself and closes when the loop ends.
#pragma once

#include "markui/mark/DlgMarkBase.h"

class DlgMarkSimple : public DlgMarkBase {
  public:
    DlgMarkSimple(projectData *project, wxWindow *parent, entityBase *selection, bool autoStart, engineInitData *init,
                  bool markSelectedOnly);
    ~DlgMarkSimple() override;

    int ShowModal() override;
    void triggerAutoStart() override;
    void OnButtonClick(wxCommandEvent &event) override;

  private:
    bool m_markSelectedOnly;
};
