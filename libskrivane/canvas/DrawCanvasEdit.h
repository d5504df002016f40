// The edit commands on the selection (stand-in until the editing commands
// are built): every operation answers "not available yet".
#pragma once

class DrawCanvasSwitcher;
class entityBase;
class entityGroup;
struct engineInitData;
struct projectData;

class DrawCanvasEdit {
  public:
    DrawCanvasEdit(projectData *project, engineInitData *init, DrawCanvasSwitcher *switcher);
    // Moves the selection into group below parent; 4 (not supported) until built.
    int groupSelectionInto(entityBase *parent, entityGroup *group);

  private:
    projectData *project;
    engineInitData *init;
    DrawCanvasSwitcher *switcher;
};
