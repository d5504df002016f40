// What every import command does with the element the import dispatcher
// made.
#pragma once

class entityBase;
struct projectData;

// Brings the new element's output and statistics up to date, centres it in
// the working area when place is set (a slice mesh of its own then starts
// at x = 0 with its largest x) and sends result event 12 with its uid.
void settleImportedElement(entityBase *element, bool place, projectData *project);
