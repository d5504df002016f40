// The project protocol: a CSV summary of the editing area, the working
// areas of the scanner heads and every pen, one column per open head.
#pragma once

#include <string>

struct projectData;

// Number of head columns: heads 0, 1, 2 ... as long as their card is
// open; the first closed head ends them.
int protocolHeadColumns(const projectData *project);
// The protocol's text; every line ends with a single "\r".
std::string buildProjectProtocol(const projectData *project, const std::string &projectFileName);
