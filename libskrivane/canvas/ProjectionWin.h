// The preview-projector window: a frame of its own, without parent, that
// shows the project through a 3-D view in projection mode so that a video
// projector can cast the design onto the work piece. The camera comes from
// the machine settings' projection block; the projection settings dialog
// moves it live through the forwarders below.
#pragma once

#include <wx/frame.h>

class DrawCanvas3D;
class wxPanel;
struct projectData;

class ProjectionWin : public wxFrame {
  public:
    ProjectionWin();
    ~ProjectionWin() override;

    // Builds (or rebuilds, replacing the old one) the view, applies the
    // stored camera and shows the frame; false when OpenGL cannot serve
    // (the view has said so) and the frame then holds no view.
    bool createView(projectData *project);
    void refreshView(bool update);
    void zoomBy(double factor);

    // Camera forwarders in the view's units; without a view the setters do
    // nothing and the getters return 0.
    void setZoom(double zoom);
    double getZoom() const;
    void setOffsetX(double offset);
    double getOffsetX() const;
    void setOffsetY(double offset);
    double getOffsetY() const;
    void setCorrectionX(double angle);
    double getCorrectionX() const;
    void setCorrectionY(double angle);
    double getCorrectionY() const;
    void setRotation(double angle);
    double getRotation() const;
    // With the border the user can move and size the frame.
    void setDraggingBorder(bool withBorder);

    DrawCanvas3D *getView() const { return m_projectorView; }

    static constexpr long kStyleWithBorder =
        wxCAPTION | wxSYSTEM_MENU | wxMAXIMIZE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR;
    static constexpr long kStyleWithoutBorder = wxBORDER_NONE | wxSTAY_ON_TOP;

  private:
    DrawCanvas3D *m_projectorView = nullptr;
    wxPanel *m_panel = nullptr;
};
