// The selection as the property panel sees it: the element whose values the
// panel shows and the terms its enable rules are built from.
#pragma once

class DrawCanvasSwitcher;
class entityBase;
struct engineInitData;
struct projectData;

struct panelTerms {
    entityBase *e = nullptr;      // the analysed element: tools and inputs looked through
    entityBase *first = nullptr;  // the first selected element
    int count = 0;                // selected elements
    bool active = false, editable = true, geometry = false, colourBitmap = false, bareSliceGroup = false;
    bool single = false, spread = false, mayEdit = true, penRight = true, notLive = true, threeD = false;
    bool mesh = false, sliceMember = false, depthHead = false;
    int view = 1;
};

// Reads the selection under the project's entity mutex.
panelTerms analyseSelection(projectData *project, const engineInitData *init, DrawCanvasSwitcher *switcher);
