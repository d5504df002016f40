// What the shell calls of parts that are not built yet (the marking engine,
// the factory links, the element tree). Each answers as the
// real part would on an empty configuration; the parts replace these files
// when they arrive.
#pragma once

struct projectData;

// "New project" tells the factory links and the trace log that no project
// is loaded (empty product, no error, state idle).
void resetFactoryLinkReports();
// Closes the devices and deletes the marking engine when one exists.
void closeMarkingEngine();
