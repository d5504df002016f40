// The slice group: its parameter record in files and the defaults file,
// naming of the layers it receives, reslicing as a lifecycle, the current
// slice, and the pens and visibility of its slices.
#include "elements/entitySliceGroup.h"

#include <wx/thread.h>

#include <chrono>
#include <memory>
#include <cstring>
#include <vector>

#include "model/elements/entitySliceMesh.h"
#include "elements/groupPageHooks.h"
#include "elements/sliceProgress.h"
#include "model/debug_log.h"
#include "model/elements/entityChunkFormat.h"
#include "model/elements/entityServices.h"
#include "model/engine_paths.h"
#include "model/error_text.h"
#include "model/files/projectChunkIO.h"
#include "model/files/safeFile.h"
#include "model/machineFlags.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

// Each constructor sets it to the new group, and a destructor sets it to null, so readers must
// expect null.
entitySliceGroup *currentSliceGroup = nullptr;

namespace {

constexpr uint32_t AUTO_SLICE_OPTION = 0x8000;  // project option "Auto-slice 3D-meshes on change"
constexpr uint32_t SIBLING_EDITION = 0x1;      // engine internal flag: slices named by their tree name alone
constexpr uint32_t RECORD_FLAG_SLICE_SHOWN = 0x10;
constexpr uint32_t COMMAND_ELEMENT_CAP = 0x1;

bool siblingEdition(const engineInitData *engine) { return engine && (engine->intFlags & SIBLING_EDITION); }

// A negative index, meaning no default pen, becomes pen 0 so that it fits the unsigned pen fields.
uint16_t defaultPenOf(const projectData *project) {
    const int pen = project ? getDefaultPenIndex(project) : 0;
    return static_cast<uint16_t>(pen < 0 ? 0 : pen);
}

// Children that are commands between the layers and not layers. assignSlicePens leaves them out
// when it counts.
bool isCommandChild(const entityBase *e) {
    const pluginUiParameters *ui = e->getUiParameters();
    return e->type == ENTITY_TYPE_SLICE_PROCESS || (ui && (ui->capabilities1 & COMMAND_ELEMENT_CAP));
}

size_t penCountOf(const projectData *project) {
    return project && project->penLists[0] ? project->penLists[0]->size() : 0;
}

}  // namespace

// ---- Life ------------------------------------------------------------------

entitySliceGroup::entitySliceGroup(engineInitData *engine, projectData *project, entityBase *parent)
    : entityGroup(engine, project, parent, false) {
    // The order decides which value wins: first the parameters of the last group, then the fixed
    // values below, then the defaults file.
    params = lastSliceGroupParams();
    params.sliceCount = 0;
    params.reduction = 1500;
    params.sliceFlags = 0x140;
    params.tileSkip = 2;
    params.reserved58 = 0;
    params.controlInput = 0;
    params.tileSize = 20000;
    params.supportDistance = 500;
    params.supportEnlarge = 100;
    params.endOffset = 0;
    // Follows the slice distance just copied, so it has to come after that copy.
    params.motionDistance = static_cast<int32_t>(params.sliceDistance);
    params.motionSpeed = 1000;
    params.closeDistance = 0;
    params.inputContourPen = params.inputHatchPen = defaultPenOf(project);
    currentSliceGroup = this;
    loadDefaultParams();
    // Comes after the defaults file, so that the machine's setting wins over a support flag stored
    // there.
    if (project && (project->machine.flags & GENERAL_HIDE_SUPPORT)) params.sliceFlags &= ~SLICE_FLAG_SUPPORT;
    type = ENTITY_TYPE_SLICE_GROUP;
    pluginUiParameters *ui = newUiParameters();
    ui->name = ::translate("Sliced 3D Mesh");
    if (entityHost.builtInIcon) ui->smallIcon = entityHost.builtInIcon("group");
    record.flags |= ENTITY_FLAG_INVISIBLE;
    if (entityHost.sliceGroupPage) panel = entityHost.sliceGroupPage(engine, project, ui->name);
}

entitySliceGroup::~entitySliceGroup() {
    currentSliceGroup = nullptr;
    // The shared page must not act on a group that is gone.
    if (page && sliceGroupPageLinks().forget) sliceGroupPageLinks().forget(page, this);
}

// A local static is made at the first call, so the hooks exist whoever asks first, even during
// start-up.
sliceGroupPageHooks &sliceGroupPageLinks() {
    static sliceGroupPageHooks hooks;
    return hooks;
}

bool entitySliceGroup::hasMeshes() const {
    const entityGroup *meshes = meshList();
    if (!meshes) return false;
    for (const entityBase *e : meshes->children)
        if (e->type == ENTITY_TYPE_SLICE_MESH) return true;
    return false;
}

entitySliceCleaner *entitySliceGroup::findCleaner() const {
    const entityGroup *sub = getSubElements();
    if (!sub) return nullptr;
    for (entityBase *e : sub->children)
        if (e->type == ENTITY_TYPE_SLICE_CLEANER) return static_cast<entitySliceCleaner *>(e);
    return nullptr;
}

// A group has one cleaner: a second call returns the one that is there. Null means that the
// sub-element list could not be had.
entitySliceCleaner *entitySliceGroup::addSliceCleaner() {
    if (entitySliceCleaner *existing = findCleaner()) return existing;
    entityGroup *sub = ensureSubElements();
    if (!sub) return nullptr;
    auto *cleaner = new entitySliceCleaner(engine, project, this);
    sub->addChild(cleaner, cleaner->getUiParameters(), hasElementTree(), false);
    cleaner->updateOutput(true, true, false);
    return cleaner;
}

// ---- Files -----------------------------------------------------------------

int entitySliceGroup::writeSliceParams(chunkWriter &out) {
    const size_t chunk = out.beginChunk("SLIC");
    // A sub-header of its own goes before the parameters: version at byte 0 and body size at byte
    // 4, both big-endian 16-bit numbers, the rest 0.
    uint8_t sub[SLICE_PARAMS_SUBHEADER] = {};
    ruvo_util_put_be16(sub, SLICE_PARAMS_VERSION);
    ruvo_util_put_be16(sub + 4, SLICE_GROUP_PARAMS_SIZE);
    std::vector<uint8_t> body(SLICE_GROUP_PARAMS_SIZE);
    encodeSliceParams(params, body.data());
    const bool written = out.put(sub, sizeof sub) && out.put(body.data(), body.size());
    out.endChunk(chunk);
    return written ? RUVO_OK : RUVO_ERROR_WRITE_FILE;
}

// Used for project files and for the defaults file. Returns the bytes consumed, and ok becomes 1
// after the parameters are decoded; without a full sub-header they stay as they were.
uint32_t entitySliceGroup::readSliceParams(chunkCursor &in, int *ok) {
    if (ok) *ok = 0;
    const uint8_t *sub = in.take(SLICE_PARAMS_SUBHEADER);
    if (!sub) return 0;
    const uint32_t version = ruvo_util_get_be16(sub);
    const uint32_t length = ruvo_util_get_be16(sub + 4);
    const uint32_t bytes = static_cast<uint32_t>(
        std::min<size_t>(std::min<uint32_t>(length, SLICE_GROUP_PARAMS_SIZE), in.remaining()));
    // At most the known size is taken. The decoder is given the byte count and the version, so it
    // can tell how much of the record there is.
    const uint8_t *body = in.take(bytes);
    decodeSliceParams(body, bytes, version, defaultPenOf(project), &params);
    // Pens a file names beyond the list are made, one per index named.
    for (uint32_t i = 0; i < SLICE_PEN_STEPS; ++i) {
        // The pen count is read anew for each test: with 3 pens, an index of 3 named twice adds a
        // pen at the first test and none at the second, once the list has grown to 4.
        if (params.stepContourPen[i] >= penCountOf(project) && project) addPen(nullptr, project);
        if (params.stepHatchPen[i] >= penCountOf(project) && project) addPen(nullptr, project);
    }
    if (ok) *ok = 1;
    return SLICE_PARAMS_SUBHEADER + bytes;
}

int entitySliceGroup::writeChunk(chunkWriter &out, const char *) {
    const size_t container = out.beginChunk("ENSL");
    // The caller gets the result of the base record; errors of the parameters, layers and
    // sub-elements are not passed on.
    const int result = entityBase::writeChunk(out, "DATA");
    writeSliceParams(out);
    for (entityBase *child : children) child->writeChunk(out, nullptr);
    writeSubElements(out);
    out.endChunk(container);
    return result;
}

// Just meshes and the cleaner are stored, each under a fixed tag. A sub-element of another type is
// left out of the file without a message.
void entitySliceGroup::writeSubElements(chunkWriter &out) {
    const entityGroup *sub = getSubElements();
    if (!sub) return;
    for (entityBase *e : sub->children) {
        if (e->type == ENTITY_TYPE_SLICE_MESH)
            e->writeChunk(out, "SL3D");
        else if (e->type == ENTITY_TYPE_SLICE_CLEANER)
            e->writeChunk(out, "ESCL");
    }
}

namespace {
wxString defaultsPath() { return joinPath(userConfigDir(), ".skrvuiSLIC"); }
}  // namespace

// Leaves the parameters alone when the file is missing, too short for a chunk header or starts
// with another tag.
void entitySliceGroup::loadDefaultParams() {
    FILE *f = std::fopen(defaultsPath().utf8_str(), "r");
    if (!f) return;
    uint8_t file[SLICE_PARAMS_CHUNK_SIZE + 1];
    const size_t got = std::fread(file, 1, sizeof file, f);
    std::fclose(f);
    if (got < 8 || std::memcmp(file, "SLIC", 4) != 0) return;
    // Skips tag and length, 8 bytes together. The length is not consulted: the bytes really read
    // bound the cursor.
    chunkCursor in(file + 8, got - 8);
    int ok = 0;
    readSliceParams(in, &ok);
}

// Writes the same chunk as a project file, so loadDefaultParams can use the ordinary reader.
int entitySliceGroup::saveDefaultParams() {
    std::vector<uint8_t> file;
    chunkWriter out(&file);
    int rc = writeSliceParams(out);
    // Catches a failure of the writer that the return code does not show.
    if (rc == RUVO_OK && !out.ok()) rc = RUVO_ERROR_WRITE_FILE;
    const wxString path = defaultsPath();
    // The record is complete in memory before the file is touched, so a failed encoding leaves the
    // old defaults in place. Mode 0600 keeps the file to its owner.
    if (rc == RUVO_OK) rc = replaceFileContents(path, file.data(), file.size(), 0600);
    if (rc != RUVO_OK) {
        wxWindow *parentWindow = entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr;
        if (isMessageBoxEnabled(engine)) showErrorBox(rc, nullptr, nullptr, parentWindow, path);
        writeLog(5, "Slice defaults not saved to %s (%d)", static_cast<const char *>(path.utf8_str()), rc);
    }
    return rc;
}

// ---- Children --------------------------------------------------------------

void entitySliceGroup::addChild(entityBase *element, const pluginUiParameters *ui, bool addToTree, bool) {
    if (!element) return;
    // Keeps the counter at the highest copy set number met among the children, library elements
    // included.
    if (element->record.copySetId > params.copySetCounter) params.copySetCounter = element->record.copySetId;
    // Library elements are added by the base class alone, without the numbering and flags below.
    if (element->library) {
        entityGroup::addChild(element, ui, addToTree, false);
        return;
    }
    children.push_back(element);
    updateBoundingBox(element);
    ++childNameCounter;
    const bool sibling = siblingEdition(engine);
    auto numbered = [&](const wxString &base) {
        // The counter starts at -1: the first child is number 1.
        return sibling ? base : wxString::Format("%s %d", base, childNameCounter + 1);
    };
    if (element->type == ENTITY_TYPE_SLICE) {
        const pluginUiParameters *own = element->getUiParameters();
        if (element->name.empty()) element->name = numbered(own ? own->name : ::translate("Slice"));
        // A new layer takes over whether the group is marked, and the bit 0x200; its own values of
        // these two bits are dropped and its other flags stay.
        const uint32_t taken = ENTITY_FLAG_NOT_MARKED | 0x200;
        element->record.flags = (element->record.flags & ~taken) | (record.flags & taken);
    } else if (element->type == ENTITY_TYPE_SLICE_PROCESS) {
        // A process step uses up no number. After three layers the counter is 2, so the step is
        // named with 3 like the layer before it, and the next layer still gets 4.
        --childNameCounter;
        const pluginUiParameters *own = element->getUiParameters();
        if (element->name.empty()) element->name = numbered(own ? own->name : ::translate("Process"));
    } else if (ui && element->name.empty()) {
        // The group's own numbering applies just to children without a name, so names read from a
        // file are kept.
        element->name = numbered(ui->name);
        element->setUiParameters(ui);
    }
    if (addToTree && hasElementTree() && entityHost.addElementItem) entityHost.addElementItem(-1, element);
}

// The meshes lie in the sub-element list, which a group's change of place
// or shape leaves alone: they go along here, or the next slicing cuts the
// layers where the meshes were read (an import centred the group on the
// field and a reslice put its layers back at the file's coordinates, marked
// there; a turned group was resliced unturned).
void entitySliceGroup::transformMeshes(const std::function<void(entityBase *mesh)> &change) {
    entityGroup *meshes = meshList();
    if (!meshes) return;
    for (entityBase *mesh : meshes->children)
        if (mesh->type == ENTITY_TYPE_SLICE_MESH) {
            change(mesh);
            // The mesh's computed output belongs to the old place; marking it stale has it made
            // again at the next refresh.
            mesh->outputValid = 0;
        }
    meshes->outputValid = 0;
}

void entitySliceGroup::translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) {
    entityGroup::translate(dx, dy, dz, viaMatrix, keepCentre);
    transformMeshes([&](entityBase *mesh) { mesh->translate(dx, dy, dz, viaMatrix, keepCentre); });
}

// The layers take a group's scale and turn in their matrices; the meshes
// alike, so that a reslice cuts what the layers show.
bool entitySliceGroup::scale(double sx, double sy, double sz, bool viaMatrix) {
    const bool changed = entityGroup::scale(sx, sy, sz, viaMatrix);
    transformMeshes([&](entityBase *mesh) { mesh->scale(sx, sy, sz, true); });
    return changed;
}

void entitySliceGroup::slant(double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ) {
    entityGroup::slant(yByX, zByX, xByY, zByY, xByZ, yByZ);
    transformMeshes([&](entityBase *mesh) { mesh->slant(yByX, zByX, xByY, zByY, xByZ, yByZ); });
}

void entitySliceGroup::rotate(const drvx_point *about, double ax, double ay, double az) {
    // The pivot the group turns its layers about, taken before the turn.
    const drvx_point pivot = about ? *about : centre;
    // The group is given the copy too: about may point at the group's own centre, which the turn
    // can change before the meshes have used it.
    entityGroup::rotate(&pivot, ax, ay, az);
    transformMeshes([&](entityBase *mesh) { mesh->rotate(&pivot, ax, ay, az); });
}

void entitySliceGroup::recalculateChildren(wxProgressDialog *progress) {
    // Loops over a copy of the list, so that a recalculation that changes the children does not
    // invalidate the iterator. Slices are skipped: postprocessSlice recalculates them when they
    // are shown or needed.
    const std::vector<entityBase *> list(children.begin(), children.end());
    for (entityBase *e : list)
        if (e->type != ENTITY_TYPE_SLICE) recalculateElement(e, progress, 0);
    if (entityGroup *sub = getSubElements())
        for (entityBase *e : sub->children)
            if (e->type == ENTITY_TYPE_SLICE_CLEANER) recalculateElement(e, progress, 0);
}

void entitySliceGroup::markInvalidIfEmpty() {
    // The needs-slicing look of the tree item belongs to the tree; an empty
    // group is counted stale so that the views show its meshes alone.
    if (children.empty()) outputValid = 0;
}

void entitySliceGroup::rebuildElementTree() {
    if (!hasElementTree() || !entityHost.updateElementItem) return;
    for (entityBase *e : children) entityHost.updateElementItem(e);
    treeNeedsRebuild = false;
}

// ---- Reslicing -------------------------------------------------------------

void entitySliceGroup::rebuild(int full, int force) {
    // The flag is a one-time request: it is cleared once served, so later rebuilds do not ask
    // again.
    if (params.sliceFlags & SLICE_FLAG_ADD_CLEANER) {
        addSliceCleaner();
        params.sliceFlags &= ~SLICE_FLAG_ADD_CLEANER;
    }
    const bool autoSlice = project && (project->settings.settingsFlags & AUTO_SLICE_OPTION);
    // Read and cleared at once, so the exemption from the auto-slice option holds for one rebuild.
    // Silence about errors is likewise limited to that first slicing.
    const bool firstSlicing = sliceOnFirstRebuild;
    sliceOnFirstRebuild = false;
    if (!firstSlicing) sliceQuietly = false;
    // A forced rebuild without auto-slicing cuts nothing. It notes that a reslice is due, brings
    // the display of the meshes up to date and leaves the cutting to rebuildIfPending or
    // resliceGroup.
    if (force && !autoSlice && !firstSlicing) {
        reslicePending = hasMeshes();
        if (treeNeedsRebuild) rebuildElementTree();
        if (entityGroup *meshes = meshList()) {
            meshes->refreshOutput(true, false);
            updateBoundingBox(meshes);
        }
        if (project && project->rootGroup) project->rootGroup->updateElement(project, this, true, nullptr);
        return;
    }
    if (full && hasMeshes()) {
        // The group's matrix is set aside, because emptying the group and resetting its box must
        // not cost it its scale and turn; it is put back before slicing.
        drvx_matrix saved{};
        if (matrix) saved = *matrix;
        // Slicing the user may still stop (an import) keeps the old layers
        // aside until the new ones are all cut: a stop puts them back as
        // they were.
        const bool stoppable = bool(sliceWatch);
        std::deque<entityBase *> oldLayers;
        const sliceGroupParams oldParams = params;
        const int32_t oldCounter = childNameCounter;
        if (stoppable) {
            // Swapping moves the pointers and destroys nothing, and it leaves the child list empty
            // for the new layers.
            oldLayers.swap(children);
        } else {
            const int total = int(children.size());
            sliceProgress progress(engine, "Modify Slice Group", "Removing old elements from slice group", total);
            // Thousands of layers: the bar moves only every 801 removals.
            for (int removed = 0; !children.empty(); ++removed) {
                if (removed % 801 == 0) progress.update(removed);
                removeChild(children.back(), true, false);
            }
        }
        resetBoundingBox();
        // Back to the starting value, so that the first new layer is number 1 again.
        childNameCounter = -1;
        if (matrix) *matrix = saved;
        outputValid = 0;
        const int rc = sliceMesh();
        // rebuild returns nothing; resliceGroup reads the outcome here.
        lastSliceResult = rc;
        // Whatever is to go must stand in children, where removeChild finds it. After a completed
        // run the first swap brings the old layers there and the second brings the new ones back.
        // After a stop the first swap is left out, so the partly cut layers are removed and the
        // second swap restores the old ones. An error other than a stop keeps what was cut.
        if (stoppable) {
            // The layers that stay are the new ones, or after a stop the old.
            if (rc != RUVO_ERROR_STOPPED) children.swap(oldLayers);
            while (!children.empty()) removeChild(children.back(), true, false);
            children.swap(oldLayers);
            if (rc == RUVO_ERROR_STOPPED) {
                // Slicing may have changed the parameters, such as the layer count, which must
                // match the layers put back.
                params = oldParams;
                childNameCounter = oldCounter;
                if (matrix) *matrix = saved;
            }
            updateBoundingBox(nullptr);
        }
        // A stop by the user needs no message.
        if (rc != RUVO_OK && rc != RUVO_ERROR_STOPPED) {
            writeLog(5, "Slicing %s ended with %d", static_cast<const char *>(name.utf8_str()), rc);
            // Too many layers: the box says which value to change.
            const wxString context =
                rc == RUVO_ERROR_OUT_OF_RANGE
                    ? wxString::Format(::translate("%s: a slice distance of %.5f mm cuts the 3D mesh into more than "
                                                   "%u layers"),
                                       name, params.sliceDistance / 100000.0, maxLayers)
                    : name;
            if (isMessageBoxEnabled(engine) && !sliceQuietly)
                showErrorBox(rc, nullptr, nullptr, entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr,
                             context);
        }
        refreshOutput(false, false);
    }
    sliceQuietly = false;
    // Reached without slicing too: a rebuild with full at 0 renews pens, visibility and views
    // alone.
    assignSlicePens(false);
    if (entityHost.refreshViews) entityHost.refreshViews(1, 1);
}

// Returns 1 when a reslice was attempted, whatever came of it, and 0 when none was due.
int entitySliceGroup::rebuildIfPending() {
    if (!reslicePending) return 0;
    // Force is 0 here, as otherwise rebuild could merely note the reslice as pending once more.
    rebuild(1, 0);
    reslicePending = false;
    return 1;
}

// ---- Current slice, pens and visibility -------------------------------------

void entitySliceGroup::setCurrentSlice(int index, bool force) {
    // A run tells, once its last layer is done, that all of them are: the
    // last layer stays current. A number past the layers showed none, and
    // the view stayed empty after every mark.
    if (params.sliceCount > 0 && index >= int(params.sliceCount)) index = int(params.sliceCount) - 1;
    // The index counts from 0 and the stored number from 1: with 10 layers, index 10 is cut to 9
    // and stored as 10. The same slice again returns here, even with force.
    if (currentSliceNumber == index + 1) return;
    {
        // Number, pens and visibility change together under the view lock. It is released before
        // the page and the views are told.
        ruvoMutexLocker lock(project ? project->viewMutex : nullptr);
        currentSliceNumber = index + 1;
        assignSlicePens(force);
    }
    // The marking run makes slices current from its own thread: the page and
    // the views follow on their next paint.
    if (!wxThread::IsMain()) return;
    if (page && sliceGroupPageLinks().show) sliceGroupPageLinks().show(page, this);
    if (entityHost.refreshViews) entityHost.refreshViews(1, 1);
}

// hiddenBit is 0 or the invisible flag; clearing the flag first lets one call show as well as
// hide. The pen goes to the sub-elements, while the element's own pen is left to the caller.
void entitySliceGroup::applyVisibilityAndPen(entityBase *element, uint32_t hiddenBit, uint16_t hatchPen) {
    element->record.flags = (element->record.flags & ~ENTITY_FLAG_INVISIBLE) | hiddenBit | RECORD_FLAG_SLICE_SHOWN;
    entityGroup *sub = element->getSubElements();
    if (!sub) return;
    for (entityBase *s : sub->children) {
        uint32_t flags = (s->record.flags & ~ENTITY_FLAG_INVISIBLE) | hiddenBit;
        // The hide-hatch setting wins over the layer: on a visible layer these sub-elements stay
        // hidden.
        if ((params.viewFlags & VIEW_FLAG_HIDE_HATCH) && s->type == ENTITY_TYPE_ADDITIONAL)
            flags |= ENTITY_FLAG_INVISIBLE;
        s->record.flags = flags;
        s->record.pens[0] = hatchPen;
    }
}

// The cursor belongs to the caller and runs on from layer to layer, so the support pens rotate
// through the whole group and do not start again in each layer.
void entitySliceGroup::applySlicePens(entityBase *slice, uint32_t hiddenBit, uint16_t hatchPen, int *supportCursor) {
    applyVisibilityAndPen(slice, hiddenBit, hatchPen);
    entityGroup *g = asGroup(slice);
    if (!g) return;
    for (entityBase *child : g->children) {
        if (child->type != ENTITY_TYPE_PRIMARY) continue;
        // With no support step enabled, the first is switched on, so the search below has one to
        // find.
        if (!(params.stepFlags & STEP_FLAG_SUPPORT_STEPS)) params.stepFlags |= 0x100;
        for (int tries = 0; tries < int(SLICE_PEN_STEPS); ++tries) {
            *supportCursor = (*supportCursor + 1) % int(SLICE_PEN_STEPS);
            // With steps 0 and 2 enabled, the cursor goes from -1 to 0, then past 1 to 2, then
            // round to 0 again.
            if (params.stepFlags & (0x100u << *supportCursor)) break;
        }
        child->record.pens[0] = params.supportContourPen[*supportCursor];
        applyVisibilityAndPen(child, hiddenBit, params.supportHatchPen[*supportCursor]);
    }
}

void entitySliceGroup::assignSlicePens(bool force) {
    // Stays null unless the current layer is found below. With all layers shown none is singled
    // out, so it is null then as well.
    currentSlice = nullptr;
    int entry = -1, repeat = -1, supportCursor = -1;
    uint32_t j = 0;
    for (entityBase *child : children) {
        // j counts layers alone, so a process step between them moves neither the numbering nor
        // the pen pattern.
        if (isCommandChild(child)) continue;
        if (++j > params.sliceCount) break;
        uint16_t contourPen, hatchPen;
        // Tested before the last pens, so in a group of one layer the first pens win. A layer with
        // first or last pens uses up no place in the step pattern.
        if (j == 1 && (params.stepFlags & STEP_FLAG_FIRST_PENS)) {
            contourPen = params.firstContourPen;
            hatchPen = params.firstHatchPen;
        } else if (j == params.sliceCount && (params.stepFlags & STEP_FLAG_LAST_PENS)) {
            contourPen = params.lastContourPen;
            hatchPen = params.lastHatchPen;
        } else {
            // One enabled step is needed for the two searches below to end.
            if (!(params.stepFlags & STEP_FLAG_STEPS)) params.stepFlags |= 0x1;
            if (entry < 0) {
                entry = 0;
                while (!(params.stepFlags & (1u << entry))) ++entry;
            }
            // The repeat value counts the additional layers: with 2, a step serves three layers
            // and the fourth moves on to the next enabled step, wrapping round after the last.
            if (++repeat > int(params.stepRepeat[entry])) {
                repeat = 0;
                do entry = (entry + 1) % int(SLICE_PEN_STEPS);
                while (!(params.stepFlags & (1u << entry)));
            }
            contourPen = params.stepContourPen[entry];
            hatchPen = params.stepHatchPen[entry];
        }
        // A layer a worker is filling is left alone; it keeps what it had.
        if (child->type == ENTITY_TYPE_SLICE && static_cast<entitySlice *>(child)->busy) continue;
        // Set after the pens are worked out, so a busy layer that was skipped has still taken its
        // place in the pattern and the layers behind it keep their pens.
        child->record.pens[0] = contourPen;

        // Hidden unless a case below shows the layer.
        uint32_t hidden = ENTITY_FLAG_INVISIBLE;
        if (params.viewFlags & VIEW_FLAG_SHOW_ALL) {
            postprocessSlice(child, false, false);
            // Thins out the view: a reduction of 10 on 25 layers shows 1, 10, 20 and 25. A value
            // of 0 shows every layer, and testing it first avoids a division by zero.
            const uint32_t n = params.displayReduction;
            if (n == 0 || j % n == 0 || j == 1 || j == params.sliceCount) hidden = 0;
        } else if (int(j) == currentSliceNumber) {
            // Force is passed on for the current layer alone; showing all layers does not compute
            // hatches that are hidden.
            postprocessSlice(child, force, false);
            hidden = 0;
            if (child->type == ENTITY_TYPE_SLICE) currentSlice = static_cast<entitySlice *>(child);
        }
        if (child->type == ENTITY_TYPE_SLICE) applySlicePens(child, hidden, hatchPen, &supportCursor);
    }
}

// Computes the additional geometry of a layer when it is first needed, not while slicing. An
// element other than a slice is accepted just through recursion, which reaches the children of a
// slice.
void entitySliceGroup::postprocessSlice(entityBase *element, bool force, bool recurse) {
    if (!element) return;
    // Hidden hatches are not worth computing, unless the caller forces it because they are needed
    // all the same.
    if ((params.viewFlags & VIEW_FLAG_HIDE_HATCH) && !force) return;
    if (element->type != ENTITY_TYPE_SLICE && !recurse) return;
    entityGroup *sub = element->getSubElements();
    if (!sub) return;
    if (element->type == ENTITY_TYPE_SLICE && static_cast<entitySlice *>(element)->busy) return;
    // One stale sub-element is enough to know, because the recalculation below is run for the
    // whole element.
    entityBase *stale = nullptr;
    for (entityBase *s : sub->children)
        if (s->type == ENTITY_TYPE_ADDITIONAL && (!s->outputValid || !s->geometry)) {
            stale = s;
            break;
        }
    if (stale && stale != element) {
        // Slow postprocessing shows its progress; the marking run forces it
        // and shows its own.
        std::unique_ptr<sliceProgress> progress;
        if (postprocessMean > 0.9 && !force)
            progress.reset(new sliceProgress(engine, "Set Parameters", "Postprocessing slice geometries", 100));
        const auto started = std::chrono::steady_clock::now();
        recalculateElement(element, progress ? progress->dialog() : nullptr, 0);
        stale->record.flags &= ~ENTITY_FLAG_INVISIBLE;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Half the old mean and half the new time, in seconds: a mean of 0.4 and a run of 2.0 give
        // 1.2, above the 0.9 limit, so the next unforced run shows its progress.
        postprocessMean = (took + postprocessMean) * 0.5;
    }
    if (element->type == ENTITY_TYPE_SLICE)
        if (entityGroup *g = asGroup(element))
            for (entityBase *child : g->children)
                if (child != element) postprocessSlice(child, force, true);
}

// ---- Commands ----------------------------------------------------------------

int showSlice(entitySliceGroup *group, int number) {
    // Numbers count from 1 here. The sign is tested before the cast, which would turn a negative
    // number into a huge one.
    if (!group || number < 1 || uint32_t(number) > group->params.sliceCount) return RUVO_ERROR_INVALID_INPUT;
    // Forced, so that the hatches of this layer are computed even while the view hides them.
    group->setCurrentSlice(number - 1, true);
    return RUVO_OK;
}

int resliceGroup(entitySliceGroup *group) {
    if (!group) return RUVO_ERROR_INVALID_INPUT;
    // Without meshes a rebuild would cut nothing and lastSliceResult would still hold an older
    // outcome, so this case has its own code.
    if (!group->hasMeshes()) return RUVO_ERROR_NO_MORE_DATA;
    // Full without force cuts at once, whether or not auto-slicing is on, and so settles a reslice
    // that was pending.
    group->rebuild(1, 0);
    group->reslicePending = false;
    return group->lastSliceResult;
}
