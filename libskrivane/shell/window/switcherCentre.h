// Centre horizontally and vertically with several elements selected: each
// on the middle of their common box. One element alone goes to the middle
// of the working area through the edit commands.
#pragma once

struct projectData;

// Runs the centre command id (horizontal or vertical) on project's
// selection; false for other ids.
bool runCentreCommand(projectData *project, int id);
