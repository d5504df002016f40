// The "Toggle Laser" dialog: switches the laser of one scanner head on and
// off with a chosen pen, without marking a job. It is a mark dialog, so the
// engine's ready state and error texts reach its message line.
#pragma once

#include "markui/mark/DlgMarkBase.h"

class drvxPenComboBox;
class wxButton;
class wxComboBox;

class DlgLaser : public DlgMarkBase {
  public:
    DlgLaser(projectData *project, wxWindow *parent, engineInitData *init);
    ~DlgLaser() override;

    void updateControls() override;
    void OnButtonClick(wxCommandEvent &event) override;

    bool isLaserOn() const { return m_isLaserOn; }
    int getLaserPen() const { return m_laserPen; }
    int getLaserHead() const { return m_laserHead; }

    // Controls, public for the window tests.
    wxBitmapButton *m_laserOn = nullptr;
    drvxPenComboBox *m_penChoice = nullptr;
    wxComboBox *m_headChoice = nullptr;
    wxButton *m_penEdit = nullptr;
    wxBitmapButton *laserOffButton() const { return m_markStop; }

  private:
    void laserOn();
    void laserOff();
    void lockHeadChoice(bool locked);

    bool m_isLaserOn = false;
    int m_laserPen = 0;
    // The head the laser was switched on at: the off request goes there,
    // whatever the head choice shows meanwhile.
    int m_laserHead = 0;
    bool m_headChoiceEnabled = false;
};
