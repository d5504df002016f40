// Hostile project files: the loader must answer every input with a result
// code, never read outside it, and leave the project untouched whenever it
// does not answer 1. Element trees are built with a small plug-in host that
// binds the plug-in names containing "hatch" or "text" (other names stand
// for plug-ins that are not installed), and are checked for unique uids.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"

namespace {

wxString layers[10];
bool getLayer(int layer, wxString *name) {
    *name = layers[layer];
    return true;
}
void setLayer(int layer, const wxString &name) { layers[layer] = name; }

int bindPlugin(entityBase *e, entityGroup *group, const wxString &library, uint32_t size, const void *data, bool, bool,
               bool) {
    if (!library.Contains("hatch") && !library.Contains("text")) return RUVO_ERROR_UNDEFINED;
    // A library object that is never loaded: the host above does its work.
    static engineInitData unattended;
    static drvxExternalIOLib bound("/opt/skrivane/plugins/hatch_text.so", 1, nullptr, &unattended);
    e->library = &bound;
    const uint8_t *from = static_cast<const uint8_t *>(data);
    e->pluginData = new std::vector<uint8_t>(from, from + (from ? size : 0));
    entityPrimary *owner = dynamic_cast<entityPrimary *>(e->parent);
    if (e->type == ENTITY_TYPE_PRIMARY && group) group->addChild(e, nullptr, false, false);
    if ((e->type == ENTITY_TYPE_ADDITIONAL || e->type == ENTITY_TYPE_POSTPROC) && owner)
        owner->ensureSubElements()->addChild(e, nullptr, false, false);
    if (e->type == ENTITY_TYPE_INPUT && owner) owner->setInputElement(e, nullptr, false, false);
    return RUVO_OK;
}
bool pluginSaveData(entityBase *e, std::vector<uint8_t> *out) {
    if (!e->pluginData) return false;
    *out = *static_cast<std::vector<uint8_t> *>(e->pluginData);
    return true;
}
void deletePluginInstance(entityBase *e) {
    delete static_cast<std::vector<uint8_t> *>(e->pluginData);
    e->pluginData = nullptr;
}

void walk(entityBase *e, const std::function<void(entityBase *)> &visit) {
    if (!e) return;
    visit(e);
    if (entityGroup *g = asGroup(e))
        for (entityBase *child : g->children)
            // The parts and movements of split and move groups carry the group's uid.
            if (child->uid != g->uid || (g->type != ENTITY_TYPE_SPLIT_GROUP && g->type != ENTITY_TYPE_MOVE_GROUP))
                walk(child, visit);
    if (entityPrimary *p = dynamic_cast<entityPrimary *>(e)) {
        walk(p->subElements, visit);
        walk(p->inputElement, visit);
    }
    walk(e->linkedElement, visit);
}

projectData *project() {
    static projectData *data = [] {
        projectFileLinks.getLayerName = &getLayer;
        projectServices.setLayerName = &setLayer;
        entityHost.attachPlugin = &bindPlugin;
        entityHost.getSaveData = &pluginSaveData;
        entityHost.deleteInstance = &deletePluginInstance;
        projectData *p = allocProjectData();
        initProjectData(nullptr, p);
        resetProjectData(p, false, nullptr);
        return p;
    }();
    return data;
}

std::vector<uint8_t> snapshot(const projectData *p) {
    const uint8_t *settings = reinterpret_cast<const uint8_t *>(&p->settings);
    std::vector<uint8_t> out(settings, settings + sizeof(projectSettings));
    for (const penList *list : p->penLists) {
        out.push_back(static_cast<uint8_t>(list->size()));
        for (const penData *pen : *list) {
            const uint8_t *at = reinterpret_cast<const uint8_t *>(pen);
            out.insert(out.end(), at, at + sizeof(penData));
        }
    }
    for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) {
        const uint8_t *at = static_cast<const uint8_t *>(p->deviceBlocks[slot]);
        out.push_back(static_cast<uint8_t>(p->deviceBlockSizes[slot]));
        if (at) out.insert(out.end(), at, at + p->deviceBlockSizes[slot]);
    }
    out.push_back(static_cast<uint8_t>(p->rootGroup->children.size()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    projectData *data = project();
    // The last byte picks the switches, so that every path is taken.
    const uint8_t pick = size > 12 ? bytes[size - 1] : 0;
    const std::vector<uint8_t> before = snapshot(data);
    drvxProject reader(nullptr);
    const int rc = reader.readProjectFile(bytes, size, "fuzz", data, data->rootGroup, pick & 1, pick & 2, pick & 4,
                                          pick & 8, pick & 16, pick & 32);
    switch (rc) {
        case RUVO_OK:
            break;
        case RUVO_ERROR_NO_IFF_FILE:
        case RUVO_ERROR_NO_PROJECT_FILE:
        case RUVO_ERROR_READ_FILE:
        case RUVO_ERROR_OUT_OF_RANGE:
        case RUVO_ERROR_PROJECT_NO_MEMORY:
            if (snapshot(data) != before) __builtin_trap();
            return 0;
        default:
            __builtin_trap();
    }
    // Loaded: every list as long as the others, none beyond the cap.
    const size_t length = data->penLists[0]->size();
    for (const penList *list : data->penLists)
        if (list->size() != length || length > PROJECT_MAX_PENS_PER_LIST) __builtin_trap();
    // The element tree: every uid once, and what it saves loads again.
    std::set<uint32_t> uids;
    walk(data->rootGroup, [&](entityBase *e) {
        if (!uids.insert(e->uid).second) __builtin_trap();
    });
    std::vector<uint8_t> saved;
    drvxProject writer(nullptr);
    if (writer.writeProjectFile(data, PROJECT_SAVE_ELEMENTS, &saved) != RUVO_OK) __builtin_trap();
    entityGroup *copy = new entityGroup(nullptr, data, nullptr, false);
    drvxProject again(nullptr);
    if (again.readProjectFile(saved.data(), saved.size(), "again", data, copy, true, true, true, false, false, false) !=
        RUVO_OK)
        __builtin_trap();
    delete copy;
    // Back to a new project, so that the next input starts the same way.
    data->rootGroup->removeAllChildren(true);
    resetProjectData(data, false, nullptr);
    for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) {
        std::free(data->deviceBlocks[slot]);
        data->deviceBlocks[slot] = nullptr;
        data->deviceBlockSizes[slot] = 0;
    }
    return 0;
}
