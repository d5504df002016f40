// What the export commands need of the project before they ask for a file.
#pragma once

struct projectData;

// A slice group is selected, which Export as CLI writes. GUI thread.
bool hasSliceGroupToExport(projectData *project);
