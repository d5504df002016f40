// The element tree in project files. The writer emits "EUID" (the uid of
// the first top-level element, once per drvxProject) and one chunk per
// top-level element; the reader turns the containers back into elements:
// "ENTY" (a primary element with its attached elements), the group
// containers, the image chunks and the ground shapes.
//
// Each container is read through a cursor over exactly its body, so a
// length that a file gets wrong can cost at most that container. An element
// whose read fails is deleted before it joins anything; a group that fails
// is taken out of its parent and deleted with what was read into it.
#include "model/files/drvxProjectElements.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityChunkFormat.h"
#include "model/elements/entityGroundShape.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityKinds.h"
#include "model/elements/entitySliceMesh.h"
#include "model/elements/entityServices.h"
#include "model/files/drvxProject.h"
#include "model/files/projectChunkIO.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

namespace {

// Start-up flag: this engine runs inside the 3-D build-job program, which
// does not mark sliced meshes as projects.
constexpr uint32_t INT_FLAG_SLICE_FILES_ELSEWHERE = 0x8;

enum class groupKind { plain, split, move, sliceGroup, slice, cleaner };

bool groupKindOf(const uint8_t *tag, groupKind *kind) {
    static const struct {
        const char *tag;
        groupKind kind;
    } kinds[] = {{"ENTG", groupKind::plain},      {"ENSG", groupKind::split}, {"ENMG", groupKind::move},
                 {"ENSL", groupKind::sliceGroup}, {"ESLC", groupKind::slice}, {"ESCL", groupKind::cleaner}};
    for (const auto &k : kinds)
        if (isTag(tag, k.tag)) {
            *kind = k.kind;
            return true;
        }
    return false;
}

bool isImageTag(const uint8_t *tag) { return isTag(tag, "LTIM") || isTag(tag, "SCBM") || isTag(tag, "CSCB"); }

std::string tagText(const uint8_t *tag) {
    std::string text(reinterpret_cast<const char *>(tag), 4);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

bool holds(const entityGroup *group, const entityBase *e) {
    return group && std::find(group->children.begin(), group->children.end(), e) != group->children.end();
}

// Takes an element that joined parent (its children or its sub-elements)
// out again, without deleting it.
void takeOut(entityGroup *parent, entityBase *e) {
    if (holds(parent, e))
        parent->detachChild(e, true);
    else if (parent && holds(parent->subElements, e))
        parent->subElements->detachChild(e, true);
}

struct elementTreeLoad {
    engineInitData *engine;
    projectData *data;
    bool restoreUids;
    std::unordered_set<uint32_t> restoredUids;
    std::unordered_set<const entityBase *> restoredElements;
    uint32_t highestRestored = 0;
    std::vector<entityBase *> topLevel;

    // The element takes the uid it was saved with, unless the file has
    // none for it or another element of this load already took it.
    void restoreUid(entityBase *e) {
        if (!restoreUids) return;
        const uint32_t saved = static_cast<uint32_t>(e->record.reserved736[0]);
        if (saved == 0 || restoredUids.count(saved)) return;
        e->uid = saved;
        restoredUids.insert(saved);
        restoredElements.insert(e);
        highestRestored = std::max(highestRestored, saved);
    }

    // Every element of the load, groups with their children, primary
    // elements with their sub-elements, input and linked elements.
    static void walk(entityBase *e, const std::function<void(entityBase *)> &visit) {
        if (!e) return;
        visit(e);
        if (entityGroup *g = asGroup(e))
            for (entityBase *child : g->children) {
                // Parts and movements a split or move group generated while
                // loading share its uid on purpose.
                const bool generated = (g->type == ENTITY_TYPE_SPLIT_GROUP || g->type == ENTITY_TYPE_MOVE_GROUP) &&
                                       child->uid == g->uid;
                if (!generated) walk(child, visit);
            }
        if (entityPrimary *p = dynamic_cast<entityPrimary *>(e)) {
            walk(p->subElements, visit);
            walk(p->inputElement, visit);
        }
        walk(e->linkedElement, visit);
    }

    // The counter goes above every restored uid; an element made during the
    // load whose uid a restored element took gets a new one.
    void finishUids() {
        if (restoredUids.empty()) return;
        if (entityBase::getUidCounter() <= highestRestored) entityBase::setUidCounter(highestRestored + 1);
        std::unordered_set<uint32_t> seen;
        seen.reserve(restoredUids.size());
        for (entityBase *top : topLevel)
            walk(top, [&](entityBase *e) {
                if (!restoredElements.count(e) && (restoredUids.count(e->uid) || seen.count(e->uid))) {
                    const uint32_t fresh = entityBase::getUidCounter();
                    entityBase::setUidCounter(fresh + 1);
                    e->uid = fresh;
                }
                seen.insert(e->uid);
            });
    }
};

// Reads one element of a container: its chunk body into a fresh element.
// True when it was read; the element is then where its kind belongs (or,
// for kinds the container places, in nothing yet). A failed element is
// deleted.
bool readElement(elementTreeLoad &load, entityBase *e, chunkCursor &body, entityGroup *group) {
    int ok = 0;
    e->readChunk(body, &ok, load.data, group);
    if (!ok) {
        writeLog(5, "Project file: an element of kind %d could not be read and is left out", e->type);
        delete e;
        return false;
    }
    load.restoreUid(e);
    return true;
}

// A child chunk of a container: false when its length runs past the
// container (the rest of the container is then passed over).
bool nextChunk(chunkCursor &in, uint8_t tag[4], chunkCursor *body) {
    uint32_t length = 0;
    if (!in.readHeader(tag, &length)) return false;
    const uint8_t *at = in.take(length);
    if (!at) {
        writeLog(5, "Project file: chunk %s of %u bytes runs past its container", tagText(tag).c_str(), length);
        return false;
    }
    *body = chunkCursor(at, length);
    return true;
}

// "ENTY": a primary element, its additional, post-processing and input
// elements and its import source.
void readEntityChunk(elementTreeLoad &load, chunkCursor &in, entityGroup *parent, bool topLevel) {
    entityPrimary *last = nullptr;
    uint8_t tag[4];
    chunkCursor body(nullptr, 0);
    while (nextChunk(in, tag, &body)) {
        if (isTag(tag, "ENTP")) {
            entityPrimary *e = new entityPrimary(load.engine, load.data, parent);
            if (!readElement(load, e, body, parent)) return;
            if (topLevel) load.topLevel.push_back(e);
            last = e;
        } else if (isTag(tag, "ENIM")) {
            if (!last || last->type != ENTITY_TYPE_PRIMARY) continue;
            int ok = 0;
            last->readImportSource(body, &ok);
            if (!ok) return;
        } else if (isTag(tag, "ENTA") || isTag(tag, "ENTO") || isTag(tag, "ENTI")) {
            if (!last) return;
            entityBase *e;
            if (isTag(tag, "ENTA"))
                e = new entityAdditional(load.engine, load.data, last);
            else if (isTag(tag, "ENTO"))
                e = new entityPostproc(load.engine, load.data, last);
            else
                e = new entityInput(load.engine, load.data, last);
            if (!readElement(load, e, body, parent)) return;
        }
    }
}

// "LTIM", "SCBM", "CSCB": an image element, kept with whatever of its body
// could be read (without a picture it has no icon and renders nothing).
void readImageChunk(elementTreeLoad &load, const uint8_t *tag, chunkCursor &body, entityGroup *parent, bool topLevel) {
    const int type = isTag(tag, "SCBM")   ? ENTITY_TYPE_SCANNER_BITMAP
                     : isTag(tag, "CSCB") ? ENTITY_TYPE_COLOUR_SCANNER_BITMAP
                                          : ENTITY_TYPE_IMAGE;
    entityBase *e = makeEntityOfKind(type, load.engine, load.data, parent);
    if (!e) return;
    if (type != ENTITY_TYPE_SCANNER_BITMAP) e->newUiParameters();
    int ok = 0;
    e->readChunk(body, &ok, load.data, parent);
    if (isTag(tag, "SCBM") || isTag(tag, "CSCB")) {
        pluginUiParameters *ui = e->getUiParameters() ? e->getUiParameters() : e->newUiParameters();
        ui->name = ::translate(isTag(tag, "SCBM") ? "Scanner Bitmap" : "Coloured Scanner Bitmap");
    }
    if (!holds(parent, e)) parent->addChild(e, nullptr, false, false);
    const entityKind *kind = findEntityKind(type);
    if (kind && kind->finishRead) kind->finishRead(e);
    if (!isTag(tag, "SCBM") && entityHost.hasElementTree && entityHost.hasElementTree() && entityHost.updateElementItem)
        entityHost.updateElementItem(e);
    // The element stays whether or not its picture could be read: it keeps
    // the uid its record was saved with.
    load.restoreUid(e);
    if (topLevel) load.topLevel.push_back(e);
}

// The element type a group container holds.
int groupTypeOf(groupKind kind) {
    switch (kind) {
        case groupKind::split:
            return ENTITY_TYPE_SPLIT_GROUP;
        case groupKind::move:
            return ENTITY_TYPE_MOVE_GROUP;
        case groupKind::sliceGroup:
            return ENTITY_TYPE_SLICE_GROUP;
        case groupKind::slice:
            return ENTITY_TYPE_SLICE;
        case groupKind::cleaner:
            return ENTITY_TYPE_SLICE_CLEANER;
        default:
            return ENTITY_TYPE_GROUP;
    }
}

// A plain group is the model's own; the other kinds come from their
// registry (null when theirs is not registered).
entityGroup *makeGroup(elementTreeLoad &load, groupKind kind, entityGroup *parent) {
    const int type = groupTypeOf(kind);
    if (type == ENTITY_TYPE_GROUP) return new entityGroup(load.engine, load.data, parent, true);
    entityBase *made = makeEntityOfKind(type, load.engine, load.data, parent);
    entityGroup *group = asGroup(made);
    if (!group) delete made;
    return group;
}

// One of the group kind's own chunks (the group was made for that kind):
// -1 when the tag is not the kind's.
int readKindChunk(groupKind kind, entityGroup *group, const uint8_t *tag, chunkCursor &body) {
    const entityKind *registered = findEntityKind(groupTypeOf(kind));
    return registered && registered->readChunk ? registered->readChunk(group, tag, body) : -1;
}

// A slice group of an older file carries its mesh as its own geometry: it
// moves into a 3-D mesh element in the group's sub-elements.
void convertSliceGroupMesh(elementTreeLoad &load, entityGroup *group) {
    if (!group->geometry || group->pointCount == 0) return;
    entityGroup *sub = group->ensureSubElements();
    if (!sub) return;
    entitySliceMesh *mesh = new entitySliceMesh(load.engine, load.data, group);
    mesh->name = ::translate("Converted 3D Mesh");
    mesh->geometry = group->geometry;
    mesh->pointCount = group->pointCount;
    group->geometry = nullptr;
    group->pointCount = 0;
    mesh->updateOutput(true, false, false);
    sub->addChild(mesh, nullptr, false, false);
}

// A group container: the group's own chunk "DATA" (or "EDAT" for a slice)
// first, then its children and its kind's parameters.
void readGroupChunk(elementTreeLoad &load, chunkCursor &in, entityGroup *parent, groupKind kind, int depth) {
    entityGroup *group = nullptr;
    bool joined = false;  // the group is in its parent
    bool ownRead = false;  // the group's own chunk "DATA" was read
    bool ok = true;
    uint8_t tag[4];
    chunkCursor body(nullptr, 0);
    groupKind childKind;
    while (ok && nextChunk(in, tag, &body)) {
        if (isTag(tag, "ENTY")) {
            if (!group) return;
            readEntityChunk(load, body, group, false);
        } else if (groupKindOf(tag, &childKind)) {
            if (!group) return;
            if (depth >= ELEMENT_MAX_NESTING) {
                writeLog(5, "Project file: groups nested deeper than %d are left out", ELEMENT_MAX_NESTING);
                continue;
            }
            readGroupChunk(load, body, group, childKind, depth + 1);
        } else if (isTag(tag, "EDAT")) {
            if (group) continue;
            if (kind != groupKind::slice) return;
            group = makeGroup(load, kind, parent);
            if (!group) return;
            readKindChunk(kind, group, tag, body);
            parent->addChild(group, group->getUiParameters(), false, false);
            joined = true;
        } else if (isTag(tag, "DATA")) {
            if (ownRead) continue;  // a group has one chunk of its own
            ownRead = true;
            if (group) {
                // A slice's record follows its data words.
                int read = 0;
                group->readChunk(body, &read, load.data, nullptr);
                ok = read != 0;
                if (!ok) break;
                load.restoreUid(group);
                continue;
            }
            if (kind == groupKind::sliceGroup && load.engine &&
                (load.engine->intFlags & INT_FLAG_SLICE_FILES_ELSEWHERE)) {
                ruvoMessageBox(nullptr, isMessageBoxEnabled(load.engine),
                               ::translate("This is a 3D SLS file but not a marking project. Please use Pelmora3D "
                                           "to open it!"),
                               ::translate("Error"), wxOK | wxICON_ERROR);
                return;
            }
            group = makeGroup(load, kind, parent);
            if (!group) return;
            int read = 0;
            group->readChunk(body, &read, load.data, nullptr);
            ok = read != 0;
            if (!ok) break;
            load.restoreUid(group);
            if (kind == groupKind::sliceGroup) convertSliceGroupMesh(load, group);
            // A cleaner lives among its parent's sub-elements, where its own
            // read put it. (The element tree is rebuilt after a load, and
            // nothing loaded is renamed.)
            if (kind != groupKind::cleaner) parent->addChild(group, group->getUiParameters(), false, false);
            joined = true;
        } else if (isTag(tag, "SLPR")) {
            if (!group || kind != groupKind::sliceGroup) continue;
            entityBase *process = makeEntityOfKind(ENTITY_TYPE_SLICE_PROCESS, load.engine, load.data, group);
            if (process && readElement(load, process, body, nullptr)) group->addChild(process, nullptr, false, false);
        } else if (isTag(tag, "ENTA") || isTag(tag, "ENTO") || isTag(tag, "SL3D")) {
            if (!group) continue;
            entityBase *e;
            if (isTag(tag, "ENTA"))
                e = new entityAdditional(load.engine, load.data, group);
            else if (isTag(tag, "ENTO"))
                e = new entityPostproc(load.engine, load.data, group);
            else
                e = new entitySliceMesh(load.engine, load.data, group);
            ok = readElement(load, e, body, nullptr);
        } else if (isImageTag(tag)) {
            if (group) readImageChunk(load, tag, body, group, false);
        } else if (group) {
            // The kind's parameters ("SLIC", "CLEA", "SPLT", "SPDS", "MOVE");
            // a chunk of another kind is passed over.
            ok = readKindChunk(kind, group, tag, body) != 0;
        }
    }

    if (!ok) {
        if (group) {
            if (joined) takeOut(parent, group);
            delete group;
        }
        return;
    }
    if (!group) return;
    if (depth == 1) load.topLevel.push_back(group);
    // The group joined its parent before its children were read: its box
    // and counts are made now that they are there (children first).
    group->refreshOutput(false, false);
    if (kind == groupKind::sliceGroup) {
        group->rebuild(false, false);
    } else if (kind == groupKind::split || kind == groupKind::move) {
        group->markStale();
        group->rebuild(true, true);
    }
}

// "GNDS" and "SL3D" at the top level: a ground shape in the root group.
void readGroundShape(elementTreeLoad &load, chunkCursor &body) {
    entityGroup *root = load.data->rootGroup;
    if (!root) return;
    entityGroundShape *e = new entityGroundShape(load.engine, load.data, root);
    if (!readElement(load, e, body, nullptr)) return;
    root->addChild(e, e->getUiParameters(), false, false);
    load.topLevel.push_back(e);
}

// Counts in the split and move chunks that no layout can take.
bool groupCountsInRange(chunkCursor &in, int depth) {
    uint8_t tag[4];
    chunkCursor body(nullptr, 0);
    groupKind kind;
    while (nextChunk(in, tag, &body)) {
        if (groupKindOf(tag, &kind)) {
            if (depth < ELEMENT_MAX_NESTING && !groupCountsInRange(body, depth + 1)) return false;
        } else if (isTag(tag, "SPDS")) {
            const uint8_t *head = body.take(8);
            if (head && ruvo_util_get_be32(head) > body.remaining() / 4) return false;
        } else if (isTag(tag, "MOVE")) {
            // The move group knows the layout of its step counts.
            const entityKind *move = findEntityKind(ENTITY_TYPE_MOVE_GROUP);
            if (move && move->chunkInRange && !move->chunkInRange(tag, body)) return false;
        }
    }
    return true;
}

}  // namespace

bool elementChunkInRange(const uint8_t tag[4], const uint8_t *body, uint32_t length) {
    groupKind kind;
    if (!groupKindOf(tag, &kind)) return true;
    chunkCursor in(body, length);
    return groupCountsInRange(in, 1);
}

void readElementChunks(const std::vector<elementChunkSpan> &chunks, engineInitData *engine, projectData *data,
                       entityGroup *parent, bool restoreUids) {
    if (!data || !parent || chunks.empty()) return;
    elementTreeLoad load{engine, data, restoreUids, {}, {}, 0, {}};
    // A large tree is not rehashed element by element.
    if (restoreUids) {
        load.restoredUids.reserve(chunks.size());
        load.restoredElements.reserve(chunks.size());
    }
    for (const elementChunkSpan &chunk : chunks) {
        chunkCursor body(chunk.body, chunk.length);
        groupKind kind;
        try {
            if (isTag(chunk.tag, "ENTY"))
                readEntityChunk(load, body, parent, true);
            else if (groupKindOf(chunk.tag, &kind))
                readGroupChunk(load, body, parent, kind, 1);
            else if (isImageTag(chunk.tag))
                readImageChunk(load, chunk.tag, body, parent, true);
            else if (isTag(chunk.tag, "GNDS") || isTag(chunk.tag, "SL3D"))
                readGroundShape(load, body);
        } catch (const std::bad_alloc &) {
            writeLog(5, "Project file: out of memory, the remaining elements are left out");
            break;
        }
    }
    load.finishUids();
    if (!load.topLevel.empty()) parent->refreshOutput(false, false);
}

int fixUpLoadedElements(projectData *data, entityBase *element) {
    if (!data || !element) return RUVO_OK;
    if (entityGroup *group = asGroup(element)) {
        const std::vector<entityBase *> children(group->children.begin(), group->children.end());
        for (entityBase *child : children) fixUpLoadedElements(data, child);
    } else if (element->type == ENTITY_TYPE_PRIMARY) {
        if (entityBase *input = element->getInputElement()) fixUpLoadedElements(data, input);
    } else if (element->type == ENTITY_TYPE_INPUT && element->parent && element->parent->type == ENTITY_TYPE_PRIMARY &&
               data->rootGroup) {
        // The primary regenerates with its input's text.
        data->rootGroup->refreshElement(data, element->parent, false, nullptr, true);
    }
    return RUVO_OK;
}

// ---- drvxProject ------------------------------------------------------------

bool drvxProject::writeElements(projectData *data, chunkWriter &writer) {
    entityGroup *root = data ? data->rootGroup : nullptr;
    if (!root || root->children.empty()) return writer.ok();
    if (!euidWritten) {
        uint8_t body[16] = {};
        ruvo_util_put_be32(body, root->children.front()->uid);
        writer.putChunk("EUID", body, sizeof(body));
        euidWritten = true;
    }
    for (entityBase *e : root->children) e->writeChunk(writer, nullptr);
    return writer.ok();
}

int drvxProject::loadProjectIntoGroup(projectData *data, entityGroup *group, const wxString &path) {
    if (!data || !group) return RUVO_ERROR_INVALID_INPUT;
    group->removeAllChildren(true);
    if (path.empty()) return RUVO_OK;
    const int rc = loadProject(path, data, group, true, true, true, false, false, false);
    switch (rc) {
        case RUVO_OK:
            return RUVO_OK;
        case RUVO_ERROR_NO_IFF_FILE:
        case RUVO_ERROR_NO_PROJECT_FILE:
        case RUVO_ERROR_READ_FILE:
            return RUVO_ERROR_READ_FILE;
        case RUVO_ERROR_CANNOT_OPEN_PROJECT:
            return RUVO_ERROR_OPEN_FILE;
        case RUVO_ERROR_PROJECT_NO_MEMORY:
            return RUVO_ERROR_NO_MEMORY;
        default:
            return RUVO_ERROR_UNDEFINED;
    }
}
