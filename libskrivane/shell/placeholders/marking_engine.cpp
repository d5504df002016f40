/*
 * Keeps the project pointer without owning it and reports every opening as successful, using none
 * of the arguments.
 */
#include "shell/placeholders/marking_engine.h"

dataProcessing *markingObject = nullptr;

dataProcessing::dataProcessing(projectData *p, wxWindow *, engineInitData *) : project(p) {}

bool dataProcessing::openDevices(wxProgressDialog **, int, const wxString &, const wxString &, const wxString &,
                                 unsigned, engineInitData *) {
    return true;
}
