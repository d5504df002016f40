/*
 * Builds and tears down the state that all elements share and gives the default edits on it. scale
 * and translate change either the vertices or the matrix, rotate and slant the matrix; they then
 * clear outputValid and leave the old output standing until updateOutput runs. The saved record
 * lives beside the live members: skipCounter, for one, runs by the record's skip values. The edits
 * do not take the element's mutex themselves, and host callbacks are tested for null before use.
 */
#include "model/elements/entityBase.h"

#include <atomic>
#include <cstring>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_util.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityServices.h"
#include "model/modelEvents.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_thread.h"

namespace {
// The next uid; the first element made gets 1.
std::atomic<uint32_t> uidCounter{1};
}  // namespace

bool isGroupType(int type) { return drvx_util_entity_is_group_type(type); }
bool isImageType(int type) { return drvx_util_entity_is_image_type(type); }

entityBase::entityBase(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement)
    : entityPluginRecord() {
    centre = cornerTopLeft = cornerBottomRight = drvx_point{0.0, 0.0, 0.0, 0};
    geometry = nullptr;
    matrix = drvx_matrix_create();
    output = nullptr;
    pointCount = 0;
    meshPoints = nullptr;
    meshCount = 0;
    outputValid = 0;
    pluginData = nullptr;
    panel = nullptr;
    messageFrame = entityHost.getMessageFrame ? entityHost.getMessageFrame() : nullptr;
    dotSettings = projectPtr ? &projectPtr->settings.legacyDot : nullptr;
    parent = parentElement;
    project = projectPtr;
    pairList = nullptr;
    pairCount = 0;
    linkedElement = nullptr;
    privileges = nullptr;
    currentUser = nullptr;
    colour = stockElementColour();
    mutex = ruvo_thread_mutex_create();
    switcher = entityHost.getSwitcher ? entityHost.getSwitcher() : nullptr;
    library = nullptr;
    markedLength = jumpLength = laserOffDelaySum = laserOnDelaySum = polygonDelaySum = 0.0;
    treeSelected = 0;
    treeExpanded = 1;
    type = ENTITY_TYPE_NONE;
    skipCounter = 0;
    translator = resourceBundle;
    placed = 1;
    glCache.clear();
    centreSet = 0;
    engine = engineData;
    uiParameters = nullptr;

    std::memset(&record, 0, sizeof(record));
    record.pens[0] = static_cast<uint16_t>(getDefaultPenIndex(projectPtr));
    for (int i = 1; i < ENTITY_PEN_SLOTS; i++) record.pens[i] = ENTITY_PEN_EMPTY;
    record.copiesX = record.copiesY = record.copiesZ = 1;
    record.copyDistanceX = 100000;
    record.copyDistanceY = 60000;
    record.copyDistanceZ = -30000;
    // Every fifth entry is the diagonal (0, 5, 10, 15), and 1000000 stands for 1.0, so the record
    // starts as the identity.
    for (int i = 0; i < 4; i++) record.matrix[i * 5] = 1000000;

    // fetch_add returns the value before the increment, so threads creating elements at once get
    // different uids. The event goes out while only the base is built: the kind is still
    // ENTITY_TYPE_NONE, as derived constructors set it later.
    uid = uidCounter.fetch_add(1);
    notifyModelEvent(28, 1, static_cast<int>(uid), 0, 0, 0.0, nullptr);
}

entityBase::~entityBase() {
    // A deleted element must not stay behind in the selection. The selection
    // display is only reset when there is a view switcher to show it.
    entityGroup *selection = project ? project->selectionGroup : nullptr;
    // The selection group is itself an element, so its own deletion has to be kept out of this.
    if (selection && selection != this && selection->containsRecursive(this)) {
        const bool haveSwitcher = entityHost.getSwitcher && entityHost.getSwitcher();
        if (haveSwitcher && entityHost.resetSelectionUI) entityHost.resetSelectionUI();
        selection->detachChild(this, false);
    }
    glCache.release();
    drvx_matrix_release(matrix);
    matrix = nullptr;
    drvx_geom_release(output);
    output = nullptr;
    drvx_geom_release(geometry);
    geometry = nullptr;
    drvx_geom_release(meshPoints);
    meshPoints = nullptr;
    drvx_geom_pair_release(pairList);
    pairList = nullptr;
    // The plug-in instance goes while the library, the interface record and the mutex are still in
    // place.
    if (library && entityHost.deleteInstance) entityHost.deleteInstance(this);
    library = nullptr;
    if (uiParameters && uiParameters->owned) delete uiParameters;
    uiParameters = nullptr;
    ruvo_thread_mutex_release(mutex);
    mutex = nullptr;
}

void entityBase::setUidCounter(uint32_t value) { uidCounter.store(value); }
uint32_t entityBase::getUidCounter() { return uidCounter.load(); }

// With skipMarks 2 the counter runs 0, 1, 2, 0, and isSkipped lets the element through only at 0,
// one pass in three. A skipOffset of 1 makes a reset start at -1, so the first pass is skipped and
// the second one runs. Forward moves by one whatever the step's size, while a step of -3 goes back
// three times, from 0 to skipMarks.
void entityBase::stepRepeat(int8_t step) {
    const int32_t marks = record.skipMarks;
    if (step > 0) {
        skipCounter++;
        if (skipCounter > marks) skipCounter = 0;
    } else if (step < 0) {
        for (int i = 0; i < -static_cast<int>(step); i++) {
            skipCounter--;
            if (skipCounter < 0) skipCounter = marks;
        }
    } else {
        skipCounter = -static_cast<int32_t>(record.skipOffset);
    }
}

bool entityBase::isSkipped() { return skipCounter != 0; }

void entityBase::adjustSplitPosition(int) {}

// With pen 3 removed, 5 becomes 4 and 2 stays. The replacement is stored as given, so it must
// already be an index into the shortened list. Children and sub-elements are renumbered too, and a
// second call for the same removal would shift the indices again.
void entityBase::remapPen(uint16_t removed, uint16_t replacement) {
    for (int i = 0; i < ENTITY_PEN_SLOTS; i++) {
        uint16_t &pen = record.pens[i];
        if (pen == ENTITY_PEN_EMPTY) continue;
        if (pen > removed)
            pen--;
        else if (pen == removed)
            pen = replacement;
    }
    if (isGroupKind()) {
        entityGroup *group = static_cast<entityGroup *>(this);
        childIterator it{};
        for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it))
            child->remapPen(removed, replacement);
    }
    if (isGroupKind() || type == ENTITY_TYPE_PRIMARY || type == ENTITY_TYPE_SLICE) {
        entityGroup *sub = getSubElements();
        if (sub) {
            childIterator it{};
            for (entityBase *child = sub->getChild(true, &it); child; child = sub->getChild(false, &it))
                child->remapPen(removed, replacement);
        }
    }
}

// False tells the caller that nothing changed because all factors were 1; any other factor gives
// true, even without geometry.
bool entityBase::scale(double sx, double sy, double sz, bool viaMatrix) {
    if (sx == 1.0 && sy == 1.0 && sz == 1.0) return false;
    if (viaMatrix)
        drvx_matrix_scale(matrix, sx, sy, sz);
    else if (geometry)
        drvx_geom_scale(geometry, pointCount, sx, sy, sz);
    outputValid = 0;
    return true;
}

void entityBase::slant(double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ) {
    drvx_matrix_slant(matrix, yByX, zByX, xByY, zByY, xByZ, yByZ);
    outputValid = 0;
}

void entityBase::rotate(const drvx_point *about, double ax, double ay, double az) {
    if (ax == 0.0 && ay == 0.0 && az == 0.0) return;
    if (about) {
        const drvx_vector3d c{about->x, about->y, about->z};
        drvx_matrix_rotate(matrix, &c, ax, ay, az);
    } else {
        drvx_matrix_rotate(matrix, nullptr, ax, ay, az);
    }
    outputValid = 0;
}

void entityBase::translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) {
    if (dx == 0.0 && dy == 0.0 && dz == 0.0) return;
    if (viaMatrix)
        drvx_matrix_translate(matrix, dx, dy, dz);
    else if (geometry)
        drvx_geom_translate(geometry, pointCount, dx, dy, dz);
    if (centreSet && !keepCentre) {
        centre.x += dx;
        centre.y += dy;
        centre.z += dz;
    }
    outputValid = 0;
}

void entityBase::sendTraceData(const wxString &text) {
    if (!(record.flags & ENTITY_FLAG_TRACE_DATA)) return;
    if (entityHost.sendTraceData) entityHost.sendTraceData(name, text);
}

// The two angles are simply added, so 170 and 100 degrees give 270, and the sum is not folded back
// into one turn.
double entityBase::getRotationAngle(const drvx_matrix *parentMatrix) const {
    double az = 0.0;
    if (matrix) drvx_matrix_get_rotation(matrix, nullptr, nullptr, &az);
    if (parentMatrix) {
        double paz = 0.0;
        drvx_matrix_get_rotation(parentMatrix, nullptr, nullptr, &paz);
        az += paz;
    }
    return az;
}

entityBase *entityBase::getInputElement() const {
    // Other kinds can share the class entityPrimary, so the kind is tested before the cast.
    if (type != ENTITY_TYPE_PRIMARY) return nullptr;
    const entityPrimary *primary = dynamic_cast<const entityPrimary *>(this);
    return primary ? primary->inputElement : nullptr;
}

entityGroup *entityBase::getSubElements() const {
    const entityPrimary *primary = dynamic_cast<const entityPrimary *>(this);
    return primary ? primary->subElements : nullptr;
}

// A record the element owns is freed here, so pointers fetched earlier through getUiParameters
// must not be used afterwards.
pluginUiParameters *entityBase::newUiParameters() {
    if (uiParameters && uiParameters->owned) delete uiParameters;
    uiParameters = new pluginUiParameters(true);
    return uiParameters;
}

void entityBase::setUiParameters(const pluginUiParameters *source) {
    if (!source) return;
    // The copy made for this element is the element's own and goes with it,
    // whatever the source's ownership says.
    const bool ownRecord = !uiParameters || uiParameters->owned;
    if (!uiParameters) uiParameters = new pluginUiParameters(true);
    // assign also copies the ownership flag, which is why ownRecord is worked out before it.
    uiParameters->assign(*source);
    if (ownRecord) uiParameters->owned = 1;
}

bool entityBase::isCommandElement() const {
    return uiParameters && (uiParameters->capabilities1 & PLUGIN_CAP1_COMMAND_ELEMENT);
}
