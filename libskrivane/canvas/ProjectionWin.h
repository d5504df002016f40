// The projector window (stand-in until the projection view is built): a
// frame of its own at the place and size the machine settings keep.
#pragma once

#include <wx/frame.h>

struct projectData;

class ProjectionWin : public wxFrame {
  public:
    ProjectionWin();
    // Shows the project on the projector; false when the view cannot be made.
    bool createView(projectData *project);
    void refreshView(bool update);

  private:
    projectData *project = nullptr;
};
