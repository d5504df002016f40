// Centre horizontally and vertically: the selected elements on the middle
// of their common box, or one element alone on the middle of the working
// area. A host's centre tool (the correction editor's) runs these.
#pragma once

struct projectData;

// Runs the centre command id (horizontal or vertical) on project's
// selection; false for other ids.
bool runCentreCommand(projectData *project, int id);
