/*
 * Sets up the three attached element classes on top of entityBase and overrides what differs from
 * it. Each constructor lets the base fill the element and then sets its kind, which other code
 * switches on. The data input also packs two counters into one 64-bit value.
 */
#include "model/elements/entityAttached.h"

#include <cstring>

#include "model/elements/entityServices.h"

entityAdditional::entityAdditional(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement)
    : entityBase(engineData, projectPtr, parentElement), generated(1) {
    type = ENTITY_TYPE_ADDITIONAL;
    if (parentElement) std::memcpy(record.pens, parentElement->record.pens, sizeof(record.pens));
    treeExpanded = 0;
}

void entityAdditional::translate(double dx, double dy, double dz, bool, bool keepCentre) {
    if (dx == 0.0 && dy == 0.0 && dz == 0.0) return;
    if (centreSet && !keepCentre) {
        centre.x += dx;
        centre.y += dy;
        centre.z += dz;
    }
}

entityPostproc::entityPostproc(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement)
    : entityBase(engineData, projectPtr, parentElement) {
    type = ENTITY_TYPE_POSTPROC;
}

entityInput::entityInput(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement)
    : entityBase(engineData, projectPtr, parentElement), inputValue(-1) {
    type = ENTITY_TYPE_INPUT;
}

void entityInput::sendTraceData(const wxString &) {
    // Tested here as well as in the base, so that the plug-in is not asked for text that would be
    // dropped.
    if (!(record.flags & ENTITY_FLAG_TRACE_DATA)) return;
    wxString current;
    if (entityHost.getCharOutput && !entityHost.getCharOutput(this, &current)) current.clear();
    entityBase::sendTraceData(current);
}

void inputTriggerProgress(const entityInput *input, int32_t *total, int32_t *count) {
    // Without an input both stay -1, which is also what a new inputValue of -1 gives, all its bits
    // being set.
    int32_t halves[2] = {-1, -1};
    if (input) std::memcpy(halves, &input->inputValue, sizeof halves);
    *total = halves[0];
    *count = halves[1];
}
