// The element walk of a pass: depth first through the element tree, groups
// repeated as arrays, each element dispatched by kind to vector blocks,
// device commands of its plug-in or a wait for a data input.
#include <wx/progdlg.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "elements/entityScannerBitmap.h"
#include "elements/entitySliceGroup.h"
#include "elements/sliceWorkers.h"
#include "marking/ExternalIOLib.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/elementPluginCalls.h"
#include "marking/links/factoryLinks.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"
#include "model/result_callback.h"

// Begins with null entries, so elementHasEntry answers false for every element until a host fills
// the table.
elementPluginCalls elementCalls = {};

// Callers take a true answer as leave to use the matching pointer without testing it, so a table
// that sets hasEntry must set its other entries as well.
bool elementHasEntry(entityBase *element, int entry) {
    return elementCalls.hasEntry && element && elementCalls.hasEntry(element, entry);
}

namespace {

// Plug-in capability word 2.
constexpr uint32_t CAP2_MOTION_OUTPUT = 0x4;
constexpr uint32_t CAP2_BINARY_OUTPUT = 0x8;
constexpr uint32_t CAP2_DATA_INPUT = 0x80;
constexpr uint32_t CAP2_STORED_DATA = 0x100;

// Element flags the walk reads.
constexpr uint32_t FLAG_INACTIVE = 0x1;
// Keeps back an element's own content only; executeRepeatedGroup still runs the additional
// elements attached to a group with this flag.
constexpr uint32_t FLAG_CONTENT_NOT_MARKED = 0x2;
// Marks the element's own pens before its additional elements; without the flag the additional
// elements go first.
constexpr uint32_t FLAG_OWN_GEOMETRY_FIRST = 0x200;

// Uses the steady clock, so measured durations are not upset when the system time is changed
// during a run.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An element without UI parameters counts as having no capabilities and is therefore treated as
// plain geometry.
uint32_t capabilities2(const entityBase *element) {
    return element->uiParameters ? element->uiParameters->capabilities2 : 0;
}

// The counts of an array: a count applies only when its step is non-zero.
int arrayCount(int32_t count, int32_t step) { return step != 0 && count > 1 ? count : 1; }

bool containsUid(entityBase *element, uint32_t uid) {
    if (element->uid == uid) return true;
    const entityGroup *group = asGroup(element);
    return group && group->findByUid(uid, false) != nullptr;
}

}  // namespace

// A null window, or one that is not a progress dialog, never cancels. Pulse returns false once the
// user has pressed cancel.
bool dataProcessing::progressCancelled(wxWindow *progress, const wxString &name) {
    wxProgressDialog *dialog = dynamic_cast<wxProgressDialog *>(progress);
    return dialog && !dialog->Pulse(name);
}

// Runs one element once. Copies and repeats are made by executeRepeatedGroup, which calls back
// here for each of them, so the two functions recurse through the tree together. Children come
// first, then the element's own work, then what closes a slice group. Any result but RUVO_OK is
// passed up through all levels and ends the walk. A negative sliceIndex means all slices, a
// negative startUid means no goto.
int dataProcessing::executeSubList(entityBase *element, projectData *project, wxWindow *progress, bool withDevices,
                                   int pilotPen, double x, double y, double z, int repeatIndex, int sliceIndex,
                                   int motionTimeout, bool ignoreHalt, bool triggerInputs, bool lastRepeat,
                                   int startUid) {
    // A halted run waits here between elements; a stop request is tested in each round, so a
    // halted run can still be ended.
    while (m_halted && !ignoreHalt) {
        if (m_stopRequested) return RUVO_ERROR_STOPPED;
        ruvo_util_thread_sleep(100);
    }
    if (m_closing) return RUVO_ERROR_NO_CONNECTION;
    if (element && progressCancelled(progress, element->name)) return RUVO_ERROR_STOPPED;
    int r = checkInterlock(false);
    if (r != RUVO_OK) return r;
    if (!element) return RUVO_ERROR_UNDEFINED;
    if (markingHost.setProcessStatus && !element->name.empty())
        markingHost.setProcessStatus(translate(wxT("Processing")) + wxT(": ") + element->name);

    const int type = element->type;
    if (element->isGroupKind() && !element->isSkipped()) {
        if (type == ENTITY_TYPE_SLICE_GROUP) {
            // The initial group runs for a full run or when slice 0 is requested, not when the
            // walk is to mark a later slice alone.
            if (sliceIndex <= 0 && project->sliceInitGroup) {
                r = executeGroupSubList(project->sliceInitGroup, project, progress, withDevices, pilotPen,
                                        triggerInputs);
                writeLog(1, "executeSubList(m_sliceProcessInitList)=%d", r);
                if (r != RUVO_OK) return r;
            }
            // Slices compare their parent with this pointer to know that they belong to the
            // running group, so it must be set before the children are walked.
            m_sliceGroup = element;
            m_sliceCount = 0;
            startSliceGroupRun(static_cast<entitySliceGroup *>(element));
        }
        entityGroup *group = asGroup(element);
        childIterator it{};
        for (entityBase *child = group->getChild(true, &it); child && !m_stopRequested;
             child = group->getChild(false, &it)) {
            int childStart = -1;
            if (startUid >= 0) {
                // A goto skips what comes before the element it names; the
                // group that holds it is walked from inside.
                if (!containsUid(child, uint32_t(startUid))) continue;
                // A child that is itself the target runs in full, while one that only holds the
                // target gets the uid passed down. Clearing startUid lets the following children
                // run normally. With children 5, 8 (holding 12) and 9 and a startUid of 12, child
                // 5 is skipped, 8 is entered with 12 and 9 runs with -1.
                if (child->uid != uint32_t(startUid)) childStart = startUid;
                startUid = -1;
            }
            r = executeRepeatedGroup(child, project, progress, withDevices, pilotPen, x, y, z, sliceIndex,
                                     motionTimeout, triggerInputs, lastRepeat, childStart);
            if (r != RUVO_OK) return r;
        }
    }
    // Only slices directly below the running group take part in the layer count. The slice's
    // contours must be ready before beforeSlice and the marking below use them.
    if (type == ENTITY_TYPE_SLICE && element->parent == m_sliceGroup) {
        r = prepareNextSlice(int(m_sliceCount));
        if (r != RUVO_OK) return r;
        beforeSlice(element);
    }
    if (type == ENTITY_TYPE_PRIMARY || type == ENTITY_TYPE_ADDITIONAL || type == ENTITY_TYPE_SLICE ||
        type == ENTITY_TYPE_SLICE_CLEANER) {
        // Only refreshes the dialog; the answer is not used at this point.
        progressCancelled(progress, element->name);
        if (!element->isSkipped()) {
            element->sendTraceData(wxString());
            uint32_t caps = capabilities2(element);
            // A machine-control element that is switched on does its work in
            // its plug-in (writes to a port, waits, reads inputs), often
            // without a block for the devices: the run had work all the same.
            if ((caps & (CAP2_MOTION_OUTPUT | CAP2_BINARY_OUTPUT | CAP2_DATA_INPUT)) &&
                !(element->record.flags & FLAG_INACTIVE))
                m_walkHadWork = true;
            // An element takes one branch at most, in this order: one with both the motion and the
            // data-input bit is handled as a motion element. Of the three, only the data-input
            // branch hands its result to the walk.
            if (caps & CAP2_MOTION_OUTPUT) {
                executeMotionElement(element, withDevices, motionTimeout, triggerInputs);
            } else if (caps & CAP2_BINARY_OUTPUT) {
                sendElementBinData(element, withDevices, triggerInputs);
            } else if (caps & CAP2_DATA_INPUT) {
                r = executeInputElement(element, withDevices, triggerInputs);
                if (r != RUVO_OK) return r;
            }
            // Geometry follows the plug-in's device work above, so an element that has both sends
            // its device block first.
            if (!element->isCommandElement()) {
                r = executeElement(project, element, withDevices, motionTimeout, triggerInputs, progress, pilotPen, x,
                                   y, z, repeatIndex, sliceIndex, ignoreHalt, lastRepeat);
                if (r != RUVO_OK) return r;
            }
            if (type == ENTITY_TYPE_SLICE && element->parent == m_sliceGroup) {
                // Counted even when executeElement passed the slice over, because it answers
                // RUVO_OK for slices that were not requested. With sliceIndex 2 the slices met at
                // counts 0 and 1 are passed over and the one met at count 2 is marked.
                ++m_sliceCount;
                r = afterSlice(element, project, progress, withDevices, pilotPen, triggerInputs);
                if (r != RUVO_OK) return r;
                postSliceProgress(element, 0, int(m_sliceCount));
                // Comes after afterSlice, since the closing polygons still belong to this layer
                // and must be marked before an axis moves.
                r = performSliceMotion();
                if (r != RUVO_OK) return r;
            }
        }
    }
    if ((type == ENTITY_TYPE_SCANNER_BITMAP || type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP) && !element->isSkipped() &&
        !(element->record.flags & (FLAG_INACTIVE | FLAG_CONTENT_NOT_MARKED))) {
        // Scanner bitmaps go out as image blocks, a coloured one as one
        // bitmap per pen layer; their results do not end the walk.
        auto *coloured =
            type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP ? dynamic_cast<entityColourScannerBitmap *>(element) : nullptr;
        // A plain bitmap passes through the loop once, because the next layer is then null. A
        // coloured one goes on until getPenLayer has no further layer.
        entityBase *layer = coloured ? coloured->getPenLayer(0) : element;
        for (uint32_t index = 1; layer; ++index) {
            const int bitmapResult = sendScannerBitmap(project, layer);
            if (bitmapResult != RUVO_OK)
                writeLog(3, "scanner bitmap \"%s\" not sent (%d)", (const char *)element->name.utf8_str(),
                         bitmapResult);
            layer = coloured ? coloured->getPenLayer(index) : nullptr;
        }
    }
    if (type == ENTITY_TYPE_SLICE_PROCESS && (sliceIndex < 0 || sliceIndex == int(m_sliceCount))) {
        if (!element->isSkipped() && project->sliceProcessGroup) {
            r = executeGroupSubList(project->sliceProcessGroup, project, progress, withDevices, pilotPen,
                                    triggerInputs);
            writeLog(1, "executeSubList(m_sliceProcessList)=%d", r);
            if (r != RUVO_OK) return r;
        }
        if (sliceIndex < 0)
            postSliceProgress(element, 0, int(m_sliceCount));
        else
            m_stopRequested = true;  // the requested slice is done
    }
    if (type == ENTITY_TYPE_SLICE_GROUP) {
        // A negative thickness stops routeElementBlock from replacing motion targets with the
        // layer thickness once the group is done.
        m_sliceLayerThickness = -1.0;
        // When a single slice was requested the run's slicer and cleaner stay in place; the next
        // startSliceGroupRun releases them before it sets up its own.
        if (sliceIndex < 0) {
            endSliceGroupRun();
            m_sliceGroup = nullptr;
            if (project->sliceDeinitGroup) {
                r = executeGroupSubList(project->sliceDeinitGroup, project, progress, withDevices, pilotPen,
                                        triggerInputs);
                writeLog(1, "executeSubList(m_sliceProcessExitList)=%d", r);
                if (r != RUVO_OK) return r;
            }
        }
    }
    {
        // Set once only, by the first element that gets this far without an error; later elements
        // find it set and leave it.
        ruvoMutexLocker lock(m_timeMutex);
        if (!m_processStart) m_processStart = ruvo_util_get_time();
    }
    return RUVO_OK;
}

// Runs the additional elements attached to a group, at the offset of the copy that
// executeRepeatedGroup has just finished. Other kinds of attached elements are passed over, and so
// are skipped ones. An element without attached elements gives RUVO_OK.
int dataProcessing::executeAttachedOfGroup(entityBase *child, projectData *project, wxWindow *progress,
                                           bool withDevices, int pilotPen, double x, double y, double z, int sliceIndex,
                                           int motionTimeout, bool triggerInputs, bool lastRepeat) {
    entityGroup *attached = child->getSubElements();
    if (!attached) return RUVO_OK;
    childIterator it{};
    for (entityBase *a = attached->getChild(true, &it); a && m_lastResult == RUVO_OK;
         a = attached->getChild(false, &it)) {
        if (a->type != ENTITY_TYPE_ADDITIONAL || a->isSkipped()) continue;
        const entityRecord &rec = a->record;
        int nx = arrayCount(rec.copiesX, rec.copyDistanceX), ny = arrayCount(rec.copiesY, rec.copyDistanceY);
        int nz = arrayCount(rec.copiesZ, rec.copyDistanceZ);
        for (int l = 0; l < nz; ++l)
            for (int i = 0; i < nx; ++i)
                for (int j = 0; j < ny; ++j) {
                    // Distances are divided by 10000 before they are added: copyDistanceX 50000
                    // shifts the third copy (i = 2) by 5.0 * 2 = 10.0 from the group's own x.
                    int r =
                        executeSubList(a, project, progress, withDevices, pilotPen, x + rec.copyDistanceX / 10000.0 * i,
                                       y + rec.copyDistanceY / 10000.0 * j, z + rec.copyDistanceZ / 10000.0 * l, 0,
                                       sliceIndex, motionTimeout, false, triggerInputs, lastRepeat, -1);
                    if (r != RUVO_OK) return r;
                }
    }
    return RUVO_OK;
}

// Runs one element at each position of its array, with all repeats at a position done before the
// next one. The z copies form the outermost loop, then x, then y. Two x copies, three y copies and
// repeatMarks 1 give 2 * 3 * 2 = 12 passes.
int dataProcessing::executeRepeatedGroup(entityBase *element, projectData *project, wxWindow *progress,
                                         bool withDevices, int pilotPen, double x, double y, double z, int sliceIndex,
                                         int motionTimeout, bool triggerInputs, bool lastRepeat, int startUid) {
    if (element->isSkipped()) {
        // Left out of this part by its skip count: the run has work, only
        // not for this part.
        m_walkHadWork = true;
        return RUVO_OK;
    }
    const entityRecord &rec = element->record;
    // A zOffsetPerRepeat of 500 makes a step of 0.5. The sum grows with each pass of the innermost
    // loop and is not reset when the next copy begins, so later copies lie further along z than
    // earlier ones.
    const double zStep = rec.zOffsetPerRepeat / 1000.0;
    const int nx = arrayCount(rec.copiesX, rec.copyDistanceX), ny = arrayCount(rec.copiesY, rec.copyDistanceY);
    const int nz = arrayCount(rec.copiesZ, rec.copyDistanceZ);
    // Counts the extra passes: 0 marks once, 2 marks three times, as the loop below includes its
    // upper bound.
    const int repeats = rec.repeatMarks;
    double zAcc = zStep;
    for (int a = 0; a < nz; ++a)
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k <= repeats; ++k) {
                    double ox = x + rec.copyDistanceX / 10000.0 * i;
                    double oy = y + rec.copyDistanceY / 10000.0 * j;
                    double oz = z + rec.copyDistanceZ / 10000.0 * a + zAcc;
                    zAcc += zStep;
                    // The flag leaves out the element's content, but the pass still counts for the
                    // z offset and the attached elements below still run.
                    if (!(rec.flags & FLAG_CONTENT_NOT_MARKED)) {
                        // The last-repeat mark reaches the element only in the final pass at a
                        // position, and only if the levels above are in their last pass too.
                        int r =
                            executeSubList(element, project, progress, withDevices, pilotPen, ox, oy, oz, k, sliceIndex,
                                           motionTimeout, false, triggerInputs, lastRepeat && k == repeats, startUid);
                        if (r != RUVO_OK) {
                            writeLog(3, "Group cancelled due to return code %d", r);
                            return r;
                        }
                    }
                    // A slice is left out because executeElement already runs its additional
                    // elements; they would be marked twice otherwise.
                    if (element->isGroupKind() && element->type != ENTITY_TYPE_SLICE) {
                        int r = executeAttachedOfGroup(element, project, progress, withDevices, pilotPen, ox, oy, oz,
                                                       sliceIndex, motionTimeout, triggerInputs, lastRepeat);
                        if (r != RUVO_OK) return r;
                    }
                    // Each copy's trace data goes on a row of its own.
                    if (traceLog && (project->settings.settingsFlags & 0x80000) &&
                        (nx > 1 || ny > 1 || nz > 1 || repeats > 0))
                        traceLog->newRow();
                }
    return RUVO_OK;
}

// Marks one element's geometry: as an element stored in the controller where that is possible,
// otherwise pen by pen together with its additional elements, followed by its linked element. Each
// stage runs only if the one before it returned RUVO_OK.
int dataProcessing::executeElement(projectData *project, entityBase *element, bool withDevices, int motionTimeout,
                                   bool triggerInputs, wxWindow *progress, int pilotPen, double x, double y, double z,
                                   int repeatIndex, int sliceIndex, bool ignoreHalt, bool lastRepeat) {
    // The output is rebuilt only when it is out of date, and this must happen before the pens
    // below read the geometry.
    if (!element->outputValid) element->updateOutput(true, false, false);
    // With a requested slice the others are passed over with RUVO_OK, which keeps the walk going
    // until the count reaches the requested one.
    if (element->type == ENTITY_TYPE_SLICE && sliceIndex >= 0 && sliceIndex != int(m_sliceCount)) return RUVO_OK;
    if (m_stopRequested) return RUVO_ERROR_STOPPED;
    if (m_openMode != 0 && element->type == ENTITY_TYPE_PRIMARY && (capabilities2(element) & CAP2_STORED_DATA) &&
        (devset::cardCapabilities(project, 0) & RUVO_SCANNER_CAP_STORAGE)) {
        // An element the controller stores goes out as a stored element;
        // one that cannot be stored is marked as vectors.
        bool storedFound = false;
        int storedHead = -1;
        findElementHead(project, element, &storedFound, &storedHead);
        // With no head found, head 0 is used. Success ends the work on this element here: no pens,
        // additional elements, linked element or input trigger follow for it.
        if (sendStoredElement(project, element, false, storedHead < 0 ? 0 : storedHead)) return RUVO_OK;
        writeLog(3, "stored element \"%s\" sent as vectors", (const char *)element->name.utf8_str());
    }
    bool found = false;
    int head = -1;
    findElementHead(project, element, &found, &head);
    bool tabs = false;
    if (found) {
        const penData *pen = headPen(head, element->record.pens[0]);
        // Tabs are wanted once the material left below the current depth is less than the pen's
        // tab depth. With thickness 2000 and z at -1.5, 2000 - 1500 = 500 is left, so a tab depth
        // of 600 turns them on and one of 400 does not. The sign of z does not matter.
        tabs = pen && pen->tabDepth > element->record.thickness - std::fabs(z) * 1000.0;
    }
    // Sends the geometry once for each used pen slot, in slot order, and stops at the first error.
    // Empty slots are skipped rather than ending the loop, so gaps between pens are allowed.
    auto penLoop = [&](bool halt) {
        for (int j = 0; j < ENTITY_PEN_SLOTS; ++j) {
            uint16_t pen = element->record.pens[j];
            if (pen == ENTITY_PEN_EMPTY) continue;
            progressCancelled(progress, element->name);
            int r = executePenGeometry(element, project, withDevices, pilotPen, x, y, z, pen, j, halt, tabs);
            if (r != RUVO_OK) return r;
        }
        return int(RUVO_OK);
    };
    int result = RUVO_OK;
    const bool ownFirst = (element->record.flags & FLAG_OWN_GEOMETRY_FIRST) != 0;
    if (ownFirst) result = penLoop(false);
    // Additional elements run with the first repeat only, unless a head was found for the element;
    // then they run with every repeat. Primaries, slices and slice cleaners are the kinds that
    // have them run here.
    if (result == RUVO_OK && element->getSubElements() &&
        (element->type == ENTITY_TYPE_PRIMARY || element->type == ENTITY_TYPE_SLICE ||
         element->type == ENTITY_TYPE_SLICE_CLEANER) &&
        (repeatIndex == 0 || found))
        result = executeAdditionalElements(element, project, withDevices, pilotPen, x, y, z, progress, tabs);
    if (result == RUVO_OK && !ownFirst) result = penLoop(ignoreHalt);
    // The linked element goes through the full walk at the same offset and in the same repeat, but
    // without a goto target.
    if (result == RUVO_OK && (element->record.flags & 0x20) && element->type == ENTITY_TYPE_PRIMARY &&
        element->linkedElement)
        result = executeSubList(element->linkedElement, project, progress, withDevices, pilotPen, x, y, z, repeatIndex,
                                sliceIndex, motionTimeout, false, triggerInputs, lastRepeat, -1);
    if (result == RUVO_OK && triggerInputs) triggerInputEntities(element, 1, 1);
    if (pilotPen >= 0) callResultCallback(2, result, int(m_sliceCount), 0, 0, 0.0, nullptr);
    // A stop that came in during the last stage must not be reported as a finished element, so it
    // overrides the result.
    if (m_stopRequested) return RUVO_ERROR_STOPPED;
    return result;
}

// Runs one of the project's slice process groups as a walk of its own, at the origin, for all
// slices and without a goto. A missing or empty group is no error.
int dataProcessing::executeGroupSubList(entityBase *group, projectData *project, wxWindow *progress, bool withDevices,
                                        int pilotPen, bool triggerInputs) {
    entityGroup *g = asGroup(group);
    if (!g || g->getChildCount() == 0) return RUVO_OK;
    int r = executeSubList(group, project, progress, withDevices, pilotPen, 0, 0, 0, 0, -1, -1, false, triggerInputs,
                           true, -1);
    {
        // The queues are emptied after a failure as well, so no busy entry left by this group can
        // affect waits that follow it.
        ruvoMutexLocker lock(m_busyQueueMutex);
        clearBusyQueues();
    }
    // Skip counts move on only after a complete run, so a group that broke off keeps its counts
    // for the next attempt.
    if (r == RUVO_OK) triggerSkipCount(group, 1);
    return r;
}

// Sends the additional elements of a primary, slice or cleaner. Unlike executeAttachedOfGroup it
// sends the geometry directly instead of going back through executeSubList, and it makes the
// element's own repeats itself.
int dataProcessing::executeAdditionalElements(entityBase *element, projectData *project, bool withDevices, int pilotPen,
                                              double x, double y, double z, wxWindow *progress, bool tabs) {
    (void)progress;
    entityGroup *attached = element->getSubElements();
    if (!attached) return RUVO_OK;
    childIterator it{};
    for (entityBase *a = attached->getChild(true, &it); a; a = attached->getChild(false, &it)) {
        if (m_stopRequested) return RUVO_ERROR_STOPPED;
        if (a->type != ENTITY_TYPE_ADDITIONAL || a->isSkipped()) continue;
        if (!a->outputValid) a->updateOutput(true, false, false);
        const entityRecord &rec = a->record;
        const double zStep = rec.zOffsetPerRepeat / 1000.0;
        int nx = arrayCount(rec.copiesX, rec.copyDistanceX), ny = arrayCount(rec.copiesY, rec.copyDistanceY);
        int nz = arrayCount(rec.copiesZ, rec.copyDistanceZ);
        // Begins at 0 for each additional element and grows after each repeat, through all copies.
        // With zOffsetPerRepeat 200 and repeatMarks 1, the first copy lies at 0 and 0.2 and the
        // second at 0.4 and 0.6, each on top of the copy's own z distance.
        double zAcc = 0;
        for (int i = 0; i < nz; ++i)
            for (int j = 0; j < nx; ++j)
                for (int k = 0; k < ny; ++k)
                    for (int rpt = 0; rpt <= rec.repeatMarks; ++rpt) {
                        for (int e = 0; e < ENTITY_PEN_SLOTS; ++e) {
                            uint16_t pen = rec.pens[e];
                            if (pen == ENTITY_PEN_EMPTY) continue;
                            // Additional geometry goes to m_hatchHead, while executePenGeometry
                            // sends an element's own pens to m_contourHead.
                            int r = sendElementGeometry(
                                a, project, withDevices, pilotPen, x + rec.copyDistanceX / 10000.0 * j,
                                y + rec.copyDistanceY / 10000.0 * k, z + rec.copyDistanceZ / 10000.0 * i + zAcc,
                                m_hatchHead, pen, e, false, false, tabs);
                            if (r != RUVO_OK) return r;
                        }
                        zAcc += zStep;
                        a->sendTraceData(wxString());
                    }
    }
    return m_stopRequested ? RUVO_ERROR_STOPPED : RUVO_OK;
}

int dataProcessing::executePenGeometry(entityBase *element, projectData *project, bool withDevices, int pilotPen,
                                       double x, double y, double z, int pen, int entry, bool ignoreHalt, bool tabs) {
    // A slice always obeys a halt, whatever the caller asked for.
    if (element->type == ENTITY_TYPE_SLICE) ignoreHalt = false;
    return sendElementGeometry(element, project, withDevices, pilotPen, x, y, z, m_contourHead, pen, entry, ignoreHalt,
                               false, tabs);
}

// Keeps slicing one layer ahead of marking. For layer 3 it waits until layer 3 is finished, then
// starts layer 4, which is worked on while 3 is marked. Without a deferred slicer there is nothing
// to wait for.
int dataProcessing::prepareNextSlice(int layer) {
    if (!m_deferredSlicer || layer < 0) return RUVO_OK;
    if (markingHost.setProcessStatus) markingHost.setProcessStatus(translate(wxT("Slicing")));
    // This layer was started while the one before was marked.
    m_deferredSlicer->wait(uint32_t(layer));
    const int r = m_deferredSlicer->start(static_cast<entitySliceGroup *>(m_sliceGroup), uint32_t(layer) + 1,
                                          m_projectData->dataMutex);
    // The last layer has no next one.
    return r == RUVO_ERROR_NOT_APPLICABLE ? RUVO_OK : r;
}

void dataProcessing::startSliceGroupRun(entitySliceGroup *group) {
    // A walk that ended early through an error or a single requested slice leaves its slicer
    // behind. It is released first, since the pointer may be overwritten below.
    endSliceGroupRun();
    if (!group) return;
    entitySliceCleaner *cleaner = group->findCleaner();
    if (cleaner) {
        cleaner->reset();
        // Polygons are closed only when the group gives a positive distance for it.
        cleaner->closing = group->params.closeDistance > 0;
    }
    m_sliceCleaner = cleaner;
    if (group->params.sliceFlags & SLICE_FLAG_DEFERRED) m_deferredSlicer = new deferredSlicer();
    // A sliceDistance of 5000 becomes a thickness of 0.05, which routeElementBlock writes into
    // motion blocks as 50.
    m_sliceLayerThickness = group->params.sliceDistance / 100000.0;
    m_recoatHeight = 0;
}

// Moves an axis once enough layers have piled up, not necessarily after each slice. With
// sliceDistance 5000 and motionDistance -10000, the first slice brings the height to 5000 and
// nothing moves; the second brings it to 10000, the axis moves by -0.1 and the height returns to
// 0.
int dataProcessing::performSliceMotion() {
    const auto *group = dynamic_cast<const entitySliceGroup *>(m_sliceGroup);
    if (!group || !(group->params.sliceFlags & SLICE_FLAG_SLICE_MOTION)) return RUVO_OK;
    // What the heads hold belongs to this layer: it is marked before the
    // axis moves.
    for (int h = 0; h < SKRV_MAX_HEADS; ++h)
        if (m_heads[h] && m_headHasData[h]) flushHead(h);
    const sliceGroupParams &p = group->params;
    m_recoatHeight += p.sliceDistance;
    // The height is compared with the size of the distance alone; its sign matters only for the
    // direction passed to moveAxis.
    const uint64_t distance = uint64_t(p.motionDistance < 0 ? -int64_t(p.motionDistance) : p.motionDistance);
    // No distance: there is nothing to move by (and nothing to count towards).
    if (distance == 0 || m_recoatHeight < distance) return RUVO_OK;
    // Takes off one distance instead of resetting to 0, so a remainder counts towards the next
    // move and no height is lost when layers do not divide evenly.
    m_recoatHeight -= distance;
    const int controller = (p.sliceFlags & SLICE_FLAG_OUT2) ? 0 : 1;
    // Without an axis flag the fourth axis is used. If several flags are set, the lowest axis
    // wins.
    int axis = 3;
    if (p.sliceFlags & SLICE_FLAG_AXIS1)
        axis = 0;
    else if (p.sliceFlags & (SLICE_FLAG_AXIS1 << 1))
        axis = 1;
    else if (p.sliceFlags & (SLICE_FLAG_AXIS1 << 2))
        axis = 2;
    writeLog(3, "Slice motion after slice %d: axis %d of OUT%d by %d", int(m_sliceCount), axis, controller + 2,
             int(p.motionDistance));
    return moveAxis(controller, axis, p.motionDistance / 100000.0, p.motionSpeed / 1000.0, true, true, 100, false);
}

void dataProcessing::beforeSlice(entityBase *slice) {
    if (auto *group = dynamic_cast<entitySliceGroup *>(m_sliceGroup)) group->postprocessSlice(slice, true, false);
}

// Closes the polygons the finished slice left open, if the group has a cleaner and the slice has
// points. The cleaner's result is walked like an ordinary element. It is no slice, so it neither
// raises the layer count nor leads back here.
int dataProcessing::afterSlice(entityBase *slice, projectData *project, wxWindow *progress, bool withDevices,
                               int pilotPen, bool triggerInputs) {
    auto *cleaner = static_cast<entitySliceCleaner *>(m_sliceCleaner);
    if (!cleaner || !slice->pointCount) return RUVO_OK;
    cleaner->startCleanLoop(slice);
    if (!cleaner->performCleanCycle() || !cleaner->pointCount) return RUVO_OK;
    writeLog(3, "Closing polygons at %d", int(m_sliceCount));
    if (markingHost.setProcessStatus) markingHost.setProcessStatus(translate(wxT("Closing polygons")));
    // The loop begun by startCleanLoop must have ended before the cleaner's shape is read for
    // marking.
    cleaner->waitForCleanLoop();
    // The cleaner's shape and what hangs on it (a hatch and the like).
    const int r = executeSubList(cleaner, project, progress, withDevices, pilotPen, 0, 0, 0, 0, -1, -1, false,
                                 triggerInputs, true, -1);
    // The shape is cleared after a failed marking too, so the next slice does not mark this one's
    // closing lines again. The lock is taken only now because the walk above locks dataMutex
    // wherever it needs it.
    ruvoMutexLocker lock(project->dataMutex);
    cleaner->clearConcatShape();
    return r;
}

// May be called when no run is active, as deleting null does nothing. The cleaner is only
// forgotten, not deleted: startSliceGroupRun merely looked it up in the group.
void dataProcessing::endSliceGroupRun() {
    delete m_deferredSlicer;
    m_deferredSlicer = nullptr;
    m_sliceCleaner = nullptr;
}

// ---- Plug-ins with device output ----

int dataProcessing::routeElementBlock(entityBase *element, uint32_t routing, ruvoBinHead *block, int head, int scanhead,
                                      int motionTimeout) {
    (void)element;
    (void)scanhead;
    const uint8_t *data = RUVO_BIN_DATA(block);
    const bool motionBlock = routing == RUVO_BIN_IO(2) || routing == RUVO_BIN_IO(3);
    // During a slice run, relative moves of the marked axes get the layer thickness in place of
    // the plug-in's distance, with the plug-in's direction kept. With a thickness of 0.05, a
    // target of -200 becomes -50 and one of 200 becomes 50. The block itself is changed, so the
    // log and the time estimate below see the new values.
    if (m_sliceLayerThickness > 0 && motionBlock && blockHasData(block, 40)) {
        int controller = routing == RUVO_BIN_IO(2) ? 0 : 1;
        uint8_t *d = RUVO_BIN_DATA(block);
        for (int a = 0; a < 4; ++a) {
            // Bit a of the second byte marks a relative move of axis a; absolute targets must stay
            // as they are.
            if (!((d[1] >> a) & 1) || !(m_projectData->settings.axisFlags[controller][a] & 0x8)) continue;
            int32_t old = int32_t(ruvo_util_get_be32(d + 8 + 4 * a));
            int32_t v = int32_t(std::lround(m_sliceLayerThickness * 1000.0));
            ruvo_util_put_be32(d + 8 + 4 * a, uint32_t(old < 0 ? -v : v));
        }
    }
    if (routing == RUVO_BIN_IO0) {
        if (head >= 0 && head < SKRV_MAX_HEADS) {
            setBinValue(m_heads[head], block);
            m_headHasData[head] = true;
        } else if (head == -1) {
            // Head -1 addresses every open head. Any other number outside the range sends nothing.
            for (int h = 0; h < SKRV_MAX_HEADS; ++h)
                if (m_heads[h]) {
                    setBinValue(m_heads[h], block);
                    m_headHasData[h] = true;
                }
        }
    } else if (routing == RUVO_BIN_IO(5)) {
        // The block goes to the named head's shifter, or for -1 to the shifters of all open heads;
        // heads without a shifter are passed over.
        for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
            if (!(h == head || (head == -1 && m_heads[h])) || !m_zShifters[h]) continue;
            sendAndWait(m_zShifters[h], WAIT_BUSY_ZSHIFTER, h, block);
        }
    } else if (motionBlock) {
        int controller = routing == RUVO_BIN_IO(2) ? 0 : 1;
        pluginMotionProcessingData *motion = m_motion[controller];
        if (!motion) return RUVO_ERROR_NO_DEVICE;
        // The scanner has to be at rest before the axes move, where the controller's configuration
        // asks for it; otherwise marking and motion would overlap.
        waitHeadBeforeMotion(controller, motionTimeout);
        // A controller still busy with an earlier move must finish before it gets the new block. A
        // stop leaves here without sending anything.
        for (;;) {
            bool busy = motion->library->ruvo_is_busy && motion->library->ruvo_is_busy(motion->instance) > 0;
            if (!busy) break;
            if (m_stopRequested) return RUVO_OK;
            ruvo_util_thread_sleep(25);
        }
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            m_motionBusyQueue.clear();
        }
        writeLog(3, "Start motion OUT%d", controller + 2);
        // The block starts with the mask of moving axes and the mask of relative moves. Four
        // big-endian targets follow from byte 8 and four speeds from byte 40, in thousandths. The
        // last speed ends at byte 56, hence the length asked for.
        if (blockHasData(block, 56)) {
            for (int a = 0; a < 4; ++a)
                if ((data[0] >> a) & 1)
                    writeLog(3, "%d: %.3f mm/deg, %.3f mm/sec, rel: %d", a,
                             int32_t(ruvo_util_get_be32(data + 8 + 4 * a)) / 1000.0,
                             int32_t(ruvo_util_get_be32(data + 40 + 4 * a)) / 1000.0, (data[1] >> a) & 1);
            storeMotionTargets(controller, data);
        }
        // A timeout of -1 asks for an estimate, which needs the speeds; a shorter block keeps -1.
        int timeout =
            motionTimeout == -1 && blockHasData(block, 56) ? estimateMotionTimeout(controller, data) : motionTimeout;
        int64_t start = nowMs();
        int r = setBinValue(motion, block);
        if (r == RUVO_OK) {
            // A block whose fifth byte is not zero is sent without waiting for the move to end.
            if (!(blockHasData(block, 5) && data[4])) {
                ruvo_util_thread_sleep(10);
                // First waits for the move to begin; a controller not yet reporting busy would
                // otherwise be taken for one that has already finished.
                waitUntilBusy(WAIT_BUSY_MOTION, controller, false, false);
                waitUntilNotBusy(WAIT_BUSY_MOTION, controller, false, timeout);
            }
            updateAxisUsage(controller, true, blockHasData(block, 56) ? data : nullptr, start);
        } else {
            writeLog(5, "setBinValue error %d", r);
        }
        writeLog(3, "...done motion OUT%d", controller + 2);
        waitHeadBeforeMotion(controller, motionTimeout);
        ruvoMutexLocker lock(m_busyQueueMutex);
        m_scannerBusyQueue[0].clear();
    }
    return RUVO_OK;
}

// Fetches a block from a motion element's plug-in and routes it to its device. With devices,
// marking data held by the heads is sent first unless the plug-in says it streams. Without devices
// nothing is sent and only the process time is added up.
int dataProcessing::executeMotionElement(entityBase *element, bool withDevices, int motionTimeout, bool triggerInputs) {
    if (element->record.flags & FLAG_INACTIVE) return RUVO_OK;
    if (m_stopRequested) return RUVO_ERROR_STOPPED;
    int64_t start = nowMs();
    if (elementHasEntry(element, ELEMENT_ENTRY_GET_BIN_VALUE) &&
        elementHasEntry(element, ELEMENT_ENTRY_RELEASE_BIN_DATA)) {
        if (withDevices) {
            int32_t head = -1, scanhead = -1;
            bool streams = elementHasEntry(element, ELEMENT_ENTRY_CONTINUOUS_STREAM) &&
                           elementCalls.continuousStream(element, &head, &scanhead);
            if (!streams) {
                // A scanhead number takes precedence and is translated to a head; the plain head
                // number counts only when no scanhead is given.
                int h = scanhead >= 0 ? getHeadForScanhead(scanhead) : int(head);
                if (h >= 0 && h < SKRV_MAX_HEADS) {
                    if (m_headHasData[h]) flushHead(h);
                } else {
                    // No particular head was named, so each open head with data is ended and
                    // waited for in turn, and the motion begins only when all are idle.
                    for (int n = 0; n < SKRV_MAX_HEADS; ++n)
                        if (m_heads[n] && m_headHasData[n]) {
                            sendStructCtrlEnd(n, 0, false);
                            waitUntilBusy(WAIT_BUSY_SCANNER, n, false, false);
                            waitUntilNotBusy(WAIT_BUSY_SCANNER, n, true, -1);
                        }
                }
                if (m_stopRequested) return RUVO_OK;
            }
        }
        uint32_t routing = 0;
        ruvoBinHead *block = nullptr;
        // Fresh variables, since continuousStream may have written to those above; getBinValue
        // names its own target.
        int32_t head = -1, scanhead = -1;
        int r = elementCalls.getBinValue(element, &routing, &block, &head, &scanhead, triggerInputs);
        if (r == 28) return RUVO_OK;
        if (r != RUVO_OK) return r;
        // The block is held back until the plug-in's input check is done; an element without that
        // check passes at once.
        r = waitInputValueDone(element);
        if (r != RUVO_OK) return r;
        if (block && block->type == RUVO_BIN_TYPE_STRUCT) {
            if (withDevices) {
                int h = scanhead >= 0 ? getHeadForScanhead(scanhead) : int(head);
                routeElementBlock(element, routing, block, h, scanhead, motionTimeout);
            } else if (block->subtype == RUVO_BIN_SUBTYPE_STRUCT_ZMOVE && blockHasData(block, 56)) {
                // Without devices the longest axis move counts as its time.
                const uint8_t *d = RUVO_BIN_DATA(block);
                double longest = 0;
                // Two axes with targets of 50 at speed 25 and 10 at speed 10 take 2 and 1 seconds,
                // so 2 is added. Axes without a positive speed are left out, which also avoids a
                // division by zero.
                for (int a = 0; a < 4; ++a) {
                    if (!((d[0] >> a) & 1)) continue;
                    double target = std::fabs(int32_t(ruvo_util_get_be32(d + 8 + 4 * a)) / 1000.0);
                    double speed = int32_t(ruvo_util_get_be32(d + 40 + 4 * a)) / 1000.0;
                    if (speed > 0) longest = std::max(longest, target / speed);
                }
                m_processTime += longest;
            }
        }
        elementCalls.releaseBinData(element, routing);
    }
    if (!withDevices) m_processTime += (nowMs() - start) / 1000.0;
    return RUVO_OK;
}

int dataProcessing::sendElementBinData(entityBase *element, bool withDevices, bool triggerInputs) {
    if (element->record.flags & FLAG_INACTIVE) return RUVO_OK;
    if (m_stopRequested) return RUVO_ERROR_STOPPED;
    int64_t start = nowMs();
    if (withDevices && elementCalls.getBinValue) {
        uint32_t routing = 0;
        ruvoBinHead *block = nullptr;
        int32_t head = -1, scanhead = -1;
        int r = elementCalls.getBinValue(element, &routing, &block, &head, &scanhead, triggerInputs);
        if (r != RUVO_OK || !block) return RUVO_OK;
        // Unlike in routeElementBlock, -1 does not mean all heads here: without a definite head
        // the block is released unsent.
        int h = scanhead >= 0 ? getHeadForScanhead(scanhead) : int(head);
        // An unmapped scanhead names no head: nothing is indexed with it.
        if (h < 0 || h >= SKRV_MAX_HEADS) {
            if (elementCalls.releaseBinData) elementCalls.releaseBinData(element, 7);
            return RUVO_OK;
        }
        r = sendWaitTrigger(element, h, false);
        if (r != RUVO_OK) return r;
        // Only blocks for the scanner output are passed to the head; others are released without
        // being sent.
        if (routing == RUVO_BIN_IO0) {
            setBinValue(m_heads[h], block);
            m_headHasData[h] = true;
        }
        if (elementCalls.releaseBinData) elementCalls.releaseBinData(element, 7);
    }
    if (!withDevices) m_processTime += (nowMs() - start) / 1000.0;
    return RUVO_OK;
}

// Serves elements that read inputs, in one of two ways. A streaming plug-in has its block routed
// at once, without a flush or a wait. Any other has the heads flushed and is then polled until it
// answers. Without devices the element is passed over.
int dataProcessing::executeInputElement(entityBase *element, bool withDevices, bool triggerInputs) {
    if (!withDevices || (element->record.flags & FLAG_INACTIVE)) return RUVO_OK;
    int32_t head = -1, scanhead = -1;
    if (elementHasEntry(element, ELEMENT_ENTRY_CONTINUOUS_STREAM) &&
        elementHasEntry(element, ELEMENT_ENTRY_GET_BIN_VALUE) &&
        elementHasEntry(element, ELEMENT_ENTRY_RELEASE_BIN_DATA) &&
        elementCalls.continuousStream(element, &head, &scanhead)) {
        uint32_t routing = 0;
        ruvoBinHead *block = nullptr;
        if (elementCalls.getBinValue(element, &routing, &block, &head, &scanhead, triggerInputs) == RUVO_OK && block) {
            int h = scanhead >= 0 ? getHeadForScanhead(scanhead) : int(head);
            routeElementBlock(element, routing, block, h, scanhead, -1);
        }
        // Released with the routing that getBinValue filled in, or with 0 if it set none.
        elementCalls.releaseBinData(element, routing);
        return RUVO_OK;
    }
    if (!elementHasEntry(element, ELEMENT_ENTRY_CHECK_INPUT_VALUE)) return RUVO_OK;
    // The heads are emptied before the wait; their data would otherwise stay unmarked for as long
    // as the input takes to come.
    for (int n = 0; n < SKRV_MAX_HEADS; ++n)
        if (m_heads[n] && m_headHasData[n]) flushHead(n);
    if (m_stopRequested) return RUVO_OK;
    int r = waitInputValueDone(element);
    if (r != 31) return RUVO_OK;
    uint32_t targets = m_inputText->param1;  // host order: filled by the plug-in
    // Returning 31 ends the walk and takes the code up to the run. Targets of 0x02 give 0x02 &
    // 0xF0 = 0 and so return 31, while 0x12 leaves 0x10 and the walk goes on.
    if (!(targets & 0xF0)) return 31;        // a flow command for the run
    // Texts for the project's data inputs: their setter belongs to the canvas.
    writeLog(3, "input value for targets 0x%X", targets);
    return RUVO_OK;
}

// Polls the plug-in with each head's input state in turn until it answers done, value ready or
// stop. Other answers mean not yet. An element without the entry needs no wait and gives RUVO_OK.
int dataProcessing::waitInputValueDone(entityBase *element) {
    if (!elementHasEntry(element, ELEMENT_ENTRY_CHECK_INPUT_VALUE)) return RUVO_OK;
    writeLog(3, "waitInputValueDone() start");
    int result = RUVO_OK;
    bool done = false;
    while (!done) {
        for (int h = 0; h < SKRV_MAX_HEADS && !done; ++h) {
            // Heads that are not open pass an empty record.
            ioControlData state;
            std::memset(&state, 0, sizeof state);
            {
                // The lock covers only the copy. The plug-in is called with the copy after the
                // lock is released, so a slow plug-in does not block others that need the card
                // state.
                ruvoMutexLocker lock(cardStateMutex);
                if (m_heads[h]) state = m_heads[h]->ioState;
            }
            int r = elementCalls.checkInputValue(element, &state, h, m_inputText);
            if (r == RUVO_OK || r == 31 || r == RUVO_ERROR_STOPPED) {
                result = r;
                done = true;
                if (r == RUVO_ERROR_STOPPED) stop(25);
            }
        }
        if (done || m_stopRequested || m_lastResult != RUVO_OK) break;
        // Sleeps until the signal is raised or the limit runs out, so the loop reacts to input
        // without spinning and still notices a stop request if no signal comes.
        ruvo_thread_signal_wait(m_inputSignal, 100);
    }
    // If the plug-in had already answered, its answer stands even when a stop was requested
    // meanwhile.
    if (!done && m_stopRequested) result = RUVO_ERROR_STOPPED;
    writeLog(3, "waitInputValueDone() done: %d %d", result, m_stopRequested ? 1 : 0);
    return result;
}

// Estimates a timeout from the moves in a motion block, as the sum over all axes rather than the
// longest one. The block must reach to byte 56, which routeElementBlock checks. A result of -1
// means that no estimate is possible.
int dataProcessing::estimateMotionTimeout(int controller, const uint8_t *data) {
    pluginMotionProcessingData *motion = getMotion(controller);
    if (!motion) return 0xFFFFFF;
    double sum = 0;
    for (int a = 0; a < 4; ++a) {
        if (!((data[0] >> a) & 1)) continue;
        if ((data[3] >> a) & 1) return -1;  // referencing takes as long as it takes
        double target = int32_t(ruvo_util_get_be32(data + 8 + 4 * a)) / 1000.0;
        double speed = int32_t(ruvo_util_get_be32(data + 40 + 4 * a)) / 1000.0;
        // A move at speed 0 has no duration to estimate.
        if (!(speed > 0)) return -1;
        // A relative target is already the distance; for an absolute one the current position is
        // taken off. Going from 30 to 80 at speed 25 gives 50 / 25 = 2 seconds.
        double distance = ((data[1] >> a) & 1) ? target : target - getAxisPosition(controller, a);
        sum += std::fabs(distance) / speed;
    }
    // A sum of 300 seconds gives (4000 + 10) * 0.1 = 401. Sums up to 18 seconds stay at the lower
    // limit of 25, since (240 + 10) * 0.1 is exactly 25.
    double waits = std::max(25.0, (sum * 1000.0 / 75.0 + 10.0) * 0.1);
    // Limited before rounding, as a tiny speed can make the value larger than an int holds.
    return waits >= 0x7FFFFFFF ? 0x7FFFFFFF : int(std::lround(waits));
}

// Keeps the speeds of the moving axes only; the targets in the block are not stored here, and axes
// that do not move keep their earlier speed.
void dataProcessing::storeMotionTargets(int controller, const uint8_t *data) {
    pluginMotionProcessingData *motion = getMotion(controller);
    if (!motion) return;
    for (int a = 0; a < 4; ++a)
        if ((data[0] >> a) & 1) motion->speed[a] = int32_t(ruvo_util_get_be32(data + 40 + 4 * a)) / 1000.0;
}

// Applies to head 0 alone, and only if the controller's configuration has bit 0x4 set. Without the
// host callback the flags are 0 and there is no wait.
int dataProcessing::waitHeadBeforeMotion(int controller, int timeout) {
    uint32_t flags = markingHost.motionConfigFlags ? markingHost.motionConfigFlags(m_projectData, controller) : 0;
    pluginScannerProcessingData *head = m_heads[0];
    if (!head || !(flags & 0x4)) return RUVO_OK;
    if (head->library->ruvo_is_busy && head->library->ruvo_is_busy(head->instance) > 0) {
        waitUntilNotBusy(WAIT_BUSY_SCANNER, 0, false, timeout);
        ruvo_util_thread_sleep(27);
    }
    return RUVO_OK;
}

// Adds a path length, not a time, to the record of head 0. Jumps of 120 and marked lines of 80
// with repeatMarks 2 add (120 + 80) * 3 = 600.
int dataProcessing::addElementMarkTime(entityBase *element) {
    maintenanceRecord &r = m_projectData->machine.maintenance[2];
    double mm = (element->jumpLength + element->markedLength) * (element->record.repeatMarks + 1);
    // Converting a negative double to an unsigned integer is undefined, hence the lower limit of
    // 0.
    r.distanceCounter += uint32_t(std::max(0.0, mm));
    return RUVO_OK;
}

int dataProcessing::updateHeadUsage(int head, bool withDevices, const ruvoBinHead *block, bool marking) {
    if (!withDevices || head < 0 || head >= SKRV_MAX_HEADS || !m_heads[head]) return RUVO_OK;
    // Records 2 and up belong to the heads; the motion controllers use those from 0, as in
    // updateAxisUsage.
    maintenanceRecord &r = m_projectData->machine.maintenance[2 + head];
    if (!(r.flags & (0x1 | 0x100 | 0x4 | 0x200))) return RUVO_OK;
    pluginScannerProcessingData *device = m_heads[head];
    if (r.flags & (0x1 | 0x100)) {
        int64_t now = nowSeconds();
        // Each call closes the interval begun by the one before. A block at second 100, another at
        // 130 and a call without a block at 150 add 30 and then 20 seconds, and the last call ends
        // the counting until a new block comes.
        if (device->activeSince > 0) {
            int64_t seconds = now - device->activeSince;
            if (r.flags & 0x1) r.hourCounter1 += seconds;
            if (marking && (r.flags & 0x100)) r.markHourCounter += uint32_t(seconds);
        }
        device->activeSince = block ? now : 0;
    }
    if (block && block->type == RUVO_BIN_TYPE_STRUCT && block->subtype == RUVO_BIN_SUBTYPE_STRUCT_CTRL &&
        (r.flags & (0x4 | 0x200)) && blockHasData(block, RUVO_CTRL_HEAD_SIZE)) {
        const uint8_t *d = RUVO_BIN_DATA(block);
        unsigned count = ruvo_util_get_be16(d + RUVO_CTRL_OFS_COUNT);
        // The point count comes from the block itself, so it is checked against the block's size
        // before any point is read.
        if (RUVO_CTRL_HEAD_SIZE + int64_t(count) * RUVO_CTRL_POINT_SIZE > block->dataSize) return RUVO_OK;
        bool laser = d[RUVO_CTRL_OFS_LASER] != 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t *p = d + RUVO_CTRL_OFS_POINTS + size_t(i) * RUVO_CTRL_POINT_SIZE;
            double pt[3] = {int32_t(ruvo_util_get_be32(p)) / 1000.0, int32_t(ruvo_util_get_be32(p + 4)) / 1000.0,
                            int32_t(ruvo_util_get_be32(p + 8)) / 1000.0};
            // The first point ever seen for a head has no predecessor and adds nothing. Later
            // blocks continue from the last point of the block before, so the way between blocks
            // is counted too.
            if (m_usageHasPoint[head]) {
                double dx = pt[0] - device->lastPoint[0], dy = pt[1] - device->lastPoint[1],
                       dz = pt[2] - device->lastPoint[2];
                double d3 = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (r.flags & 0x4) m_usageDistance[head] += d3;
                if (laser && (r.flags & 0x200)) m_usageLaserDistance[head] += d3;
            }
            std::memcpy(device->lastPoint, pt, sizeof pt);
            m_usageHasPoint[head] = true;
        }
        // The counters hold whole units. Of 12.7 collected, 12 go to the counter and 0.7 stays for
        // the next block, so short moves are not lost to rounding.
        uint32_t whole = uint32_t(m_usageDistance[head]);
        r.distanceCounter += whole;
        m_usageDistance[head] -= whole;
        whole = uint32_t(m_usageLaserDistance[head]);
        r.laserDistanceCounter += whole;
        m_usageLaserDistance[head] -= whole;
    }
    return RUVO_OK;
}

// Adds the time since startMs and the way of the axis that went furthest. Data may be null, as it
// is for a short block; then only the time counts.
int dataProcessing::updateAxisUsage(int controller, bool withDevices, const uint8_t *data, int64_t startMs) {
    if (!withDevices || controller < 0 || controller >= SKRV_MAX_MOTION) return RUVO_OK;
    maintenanceRecord &r = m_projectData->machine.maintenance[controller];
    if (r.flags & (0x10 | 0x20)) r.hourCounter1 += (nowMs() - startMs) / 1000;
    pluginMotionProcessingData *motion = m_motion[controller];
    if (!data || !motion) return RUVO_OK;
    double longest = 0;
    for (int a = 0; a < 4; ++a) {
        // Each axis has a flag of its own, from 0x10 for the first to 0x80 for the fourth; axes
        // without it are left out of the distance.
        if (!((data[0] >> a) & 1) || !(r.flags & (0x10u << a))) continue;
        double target = int32_t(ruvo_util_get_be32(data + 8 + 4 * a)) / 1000.0;
        longest = std::max(longest, std::fabs(target - m_axisTarget[controller][a]));
        m_axisTarget[controller][a] = target;
    }
    r.distanceCounter += uint32_t(longest);
    return RUVO_OK;
}
