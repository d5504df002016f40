// Paints a 2-D view of a project into any wxDC: axes, grid, working areas,
// editing area, the elements with their pens and jumps, the selection frame
// with its handles and the rubber band. The window, the capture to an image
// and off-screen rendering all go through this one path. Painting reads the
// project and never changes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "canvas/viewTransform.h"

class wxDC;
class entityBase;
struct projectData;

struct viewPaintState {
    const viewTransform *view = nullptr;
    projectData *project = nullptr;
    // While a drag is in progress large elements are thinned (boxes, or
    // nothing for what is being dragged).
    bool dragging = false;
    // The selection gets its transform handles only when geometry may be edited.
    bool editPermitted = true;
    bool disabled = false;    // a disabled view shows its axes only
    uint32_t showUI = 0;      // start-up flags ("InitShowUI")
    bool rubberBand = false;  // band corners in world millimetres
    double bandX0 = 0, bandY0 = 0, bandZ0 = 0, bandX1 = 0, bandY1 = 0, bandZ1 = 0;
};

// Elements whose copies x points exceed this are thinned while dragging.
constexpr uint32_t DRAG_THIN_POINT_LIMIT = 10000;

class entityLiveImage;

// The live camera image the top view shows behind the design (null while
// the camera is off); the capture thread holds its lock while it changes.
extern std::atomic<entityLiveImage *> activeLiveImage;

// Set while a project file loads and while the project settings dialog is
// built: views skip the elements.
extern bool elementDrawingSuspended;
// The "drawdir" tool: start marks and arrows show each element's direction.
extern bool directionArrowsShown;

// Paints the view into dc of the given size; nothing for an empty size.
void paintView(wxDC &dc, const viewPaintState &state, int width, int height);

// The colour of 0x00BBGGRR words as the project stores them.
uint32_t backgroundWord(const projectData *project);

// The pen colour (0x00BBGGRR) and spot size of an element, read only: an
// element whose pen index lies outside its list is shown with the project's
// default pen, without writing that index back.
void elementPenLook(const projectData *project, const entityBase *element, uint32_t *colour, uint32_t *offColour,
                    int32_t *spotSize);
