/*
 * Makes new plug-in elements and hands mouse events to them. createPluginElement builds an object
 * for the library's list type, secures the library's one panel, binds the library, asks it for an
 * instance and only then inserts the element; an element refused on the way goes through discard
 * and never reaches the tree. Mouse events take a second path: the panel's element is remembered
 * in file-level variables and looked up again in its project's tree before the canvas event is
 * forwarded. These variables have no lock of their own, so they rely on being used from one
 * thread.
 */
#include "marking/elementPluginHostCreate.h"

#include <wx/event.h>
#include <wx/window.h>

#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/error_text.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "model/accounts/user_accounts.h"

namespace {

// The panel's element, named by uid as well: an element deleted meanwhile
// is recognised before its library is called.
entityBase *panelElement = nullptr;
uint32_t panelElementUid = 0;
projectData *panelElementProject = nullptr;

// Searches the project's tree for the remembered uid and compares addresses, so the remembered
// pointer is never dereferenced here. A mismatch clears it, and later calls return null at once.
// The project pointer is used without such a check, so the element must be cleared before its
// project is freed.
entityBase *livePanelElement() {
    if (!panelElement || !panelElementProject || !panelElementProject->rootGroup) return nullptr;
    ruvoMutexLocker lock(panelElementProject->entityMutex);
    if (panelElementProject->rootGroup->findByUid(panelElementUid, false) != panelElement) panelElement = nullptr;
    return panelElement;
}

wxWindow *mainParent() { return entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr; }

// The library's shared panel, reused while it sits where panels are shown;
// *made tells whether this call made it.
wxWindow *panelFor(drvxExternalIOLib *lib, bool *made) {
    *made = false;
    wxWindow *panel = lib->panel;
    // State 0 also stands for a missing panel or a host without the callback; the code below then
    // makes a new panel and destroys nothing.
    const int state = panel && entityHost.pluginPanelState ? entityHost.pluginPanelState(panel) : 0;
    if (state == 2) return panel;
    // A panel whose window went with its parent is only forgotten.
    if (state == 1) panel->Destroy();
    // Cleared before a new panel is requested, so that a failure below does not leave the library
    // pointing at the old window.
    lib->panel = nullptr;
    panel = entityHost.newPluginPanel ? entityHost.newPluginPanel() : nullptr;
    if (!panel) return nullptr;
    lib->panel = panel;
    *made = true;
    return panel;
}

// The element object for the list type; its shadow when the plug-in asks for one.
entityBase *constructElement(drvxExternalIOLib *lib, entityPrimary *parent, projectData *project) {
    // Without a parent the engine comes from the root group, so the project must already have one;
    // createPluginElement checks that.
    engineInitData *engine = parent ? parent->engine : project->rootGroup->engine;
    switch (lib->getListType()) {
        case PLUGIN_LIST_PRIMARY: {
            entityBase *owner = parent ? static_cast<entityBase *>(parent) : project->rootGroup;
            auto *element = new entityPrimary(engine, project, owner);
            // The shadow is built with the element as its owner, which is why discard does not
            // delete a primary's shadow itself.
            if (lib->getUiParameters()->capabilities2 & PLUGIN_CAP2_LINKED_SHADOW)
                element->linkedElement = new entityPrimary(engine, project, element);
            return element;
        }
        case PLUGIN_LIST_ADDITIONAL: {
            // The parent cannot be null from here on: createPluginElement turns away every list
            // type but the primary one when there is no parent.
            auto *element = new entityAdditional(engine, project, parent);
            element->record.headFlags = parent->record.headFlags;
            // Whether an additional element gets a shadow depends on its primary having one, not
            // on the element's own capability word.
            if (parent->linkedElement)
                element->linkedElement = new entityAdditional(engine, project, parent->linkedElement);
            return element;
        }
        case PLUGIN_LIST_POSTPROC:
            return new entityPostproc(engine, project, parent);
        case PLUGIN_LIST_INPUT:
            return new entityInput(engine, project, parent);
        default:
            return nullptr;
    }
}

// The shadow shares the library, its parameters and the refresh callback, but createInstance is
// not called for it and it gets no panel.
void finishShadow(drvxExternalIOLib *lib, entityBase *shadow) {
    if (!shadow) return;
    shadow->library = lib;
    shadow->setUiParameters(lib->getUiParameters());
    if (lib->hasSetRefreshCallback()) lib->setRefreshCallback(shadow);
}

// Deletes an element that was made but not inserted; its shadow goes with
// it (the primary owns it; an attached element's is deleted here).
void discard(entityBase *element) {
    if (!element) return;
    if (element->type != ENTITY_TYPE_PRIMARY) {
        delete element->linkedElement;
        element->linkedElement = nullptr;
    }
    delete element;
}

entityBase *slicesNotBuilt(entityBase *element) {
    writeLog(5, "createPluginElement: elements of slices cannot be made yet");
    discard(element);
    return nullptr;
}

// Additional and post-processing elements into their primary.
entityBase *insertAttached(drvxExternalIOLib *lib, entityPrimary *primary, entityBase *element, bool select) {
    if (!primary->ensureSubElements()) return discard(element), nullptr;
    // Checked before anything is inserted, because addSubElementToPrimary silently passes over a
    // shadow for which the primary has no counterpart, and that shadow would then belong to no
    // group.
    if (element->linkedElement) {
        auto *shadowPrimary = dynamic_cast<entityPrimary *>(primary->linkedElement);
        if (!shadowPrimary || !shadowPrimary->ensureSubElements()) {
            writeLog(5, "createPluginElement: the primary element has no shadow for the element's shadow");
            return discard(element), nullptr;
        }
    }
    const bool additional = element->type == ENTITY_TYPE_ADDITIONAL;
    entityBase *above = primary->parent;
    // This test has to come first: a cleaner whose parent is a slice group would otherwise fall
    // into the next branch and be refused.
    if (additional && primary->type == ENTITY_TYPE_SLICE_CLEANER) {
        addSubElementToPrimary(lib, primary, element, select);
    } else if (above && (above->type == ENTITY_TYPE_SLICE_GROUP || above->type == ENTITY_TYPE_SLICE)) {
        return slicesNotBuilt(element);
    } else if (additional && primary->type == ENTITY_TYPE_SLICE_GROUP) {
        return slicesNotBuilt(element);
    } else {
        addSubElementToPrimary(lib, primary, element, select);
    }
    // The new element starts with its primary's first pen; its other pen slots are left alone.
    element->record.pens[0] = primary->record.pens[0];
    return element;
}

}  // namespace

bool addSubElementToPrimary(drvxExternalIOLib *lib, entityPrimary *primary, entityBase *element, bool select) {
    const pluginUiParameters *ui = lib ? lib->getUiParameters() : nullptr;
    // The group is used without a null test, so callers must have made sure that ensureSubElements
    // succeeds, as insertAttached does.
    primary->ensureSubElements()->addChild(element, ui, true, select);
    if (entityBase *shadow = element->linkedElement)
        if (auto *shadowPrimary = dynamic_cast<entityPrimary *>(primary->linkedElement))
            if (entityGroup *group = shadowPrimary->ensureSubElements()) group->addChild(shadow, ui, false, false);
    return true;
}

entityBase *createPluginElement(drvxExternalIOLib *lib, entityPrimary *parent, projectData *project, bool select) {
    if (!lib || !project || !project->rootGroup) return nullptr;
    const int32_t listType = lib->getListType();
    if (listType != PLUGIN_LIST_PRIMARY && !parent) {
        writeLog(5, "createPluginElement: %s needs a primary element", static_cast<const char *>(lib->getPath().utf8_str()));
        return nullptr;
    }
    entityGroup *root;
    {
        ruvoMutexLocker lock(project->dataMutex);
        root = project->rootGroup;
    }
    entityBase *element = constructElement(lib, parent, project);
    if (!element) return nullptr;

    // Remembers whether the panel is new, since only a new one may be destroyed if the library
    // refuses the instance.
    bool madeHere = false;
    wxWindow *panel = panelFor(lib, &madeHere);
    if (!panel) {
        writeLog(5, "createPluginElement: no place for the panel of %s", static_cast<const char *>(lib->getPath().utf8_str()));
        discard(element);
        return nullptr;
    }
    // Panel, privileges, user and library are set before createInstance, so the library finds them
    // in place while it builds its instance.
    element->panel = panel;
    element->privileges = &userPrivilegeInfo;
    element->currentUser = currentUser;
    element->library = lib;
    const int rc = lib->createInstance(element, element->engine);
    if (rc != RUVO_OK) {
        // Unbound before deletion, so the object goes away without a tie to a library that never
        // accepted it or to a panel that may be gone.
        element->library = nullptr;
        element->panel = nullptr;
        showErrorBox(rc, nullptr, nullptr, mainParent(), wxString());
        // Other elements of the library may show the shared panel.
        if (madeHere) {
            panel->Destroy();
            lib->panel = nullptr;
        }
        discard(element);
        return nullptr;
    }
    panel->Layout();
    // The parameters are taken over only after the instance exists, and the shadow is completed
    // after its element.
    element->setUiParameters(lib->getUiParameters());
    if (lib->hasSetRefreshCallback()) lib->setRefreshCallback(element);
    finishShadow(lib, element->linkedElement);

    switch (listType) {
        case PLUGIN_LIST_PRIMARY:
            if (!parent) {
                ruvoMutexLocker lock(project->dataMutex);
                root->addChild(element, lib->getUiParameters(), true, select);
            }
            return element;
        case PLUGIN_LIST_ADDITIONAL:
        case PLUGIN_LIST_POSTPROC:
            return insertAttached(lib, parent, element, select);
        case PLUGIN_LIST_INPUT:
            parent->setInputElement(element, lib->getUiParameters(), true, select);
            if (entityHost.hasElementTree && entityHost.hasElementTree() && entityHost.selectItem)
                entityHost.selectItem(element->treeItem, false);
            if (lib->hasTriggerInput()) lib->triggerInput(element, 0);
            return element;
        default:
            return element;
    }
}

// The uid and project are copied now because they could no longer be read from the element once it
// is deleted.
void setPluginPanelElement(entityBase *element) {
    panelElement = element;
    panelElementUid = element ? element->uid : 0;
    panelElementProject = element ? element->project : nullptr;
}
entityBase *getPluginPanelElement() { return livePanelElement(); }
void clearPluginPanelElement() { setPluginPanelElement(nullptr); }

int forwardCanvasMouseEvent(const wxMouseEvent &event, uint32_t flags, double x, double y, double z, int viewKind) {
    return forwardMouseEventTo(livePanelElement(), event, flags, x, y, z, viewKind);
}

// Does not check that the element still exists, unlike the canvas path, which goes through
// livePanelElement. The caller must guarantee that it is alive.
int forwardMouseEventTo(entityBase *element, const wxMouseEvent &event, uint32_t flags, double x, double y, double z,
                        int viewKind) {
    drvxExternalIOLib *lib = element ? element->library : nullptr;
    if (!element || !lib) return RUVO_OK;
    // Event and view bits add up: pressing the left button in the front view gives 0x2 | 0x100 =
    // 0x102, and dragging there gives 0x8 | 0x100 = 0x108. wxWidgets reports Moving only without a
    // pressed button and Dragging only with one, so these two exclude each other. The top view
    // adds no bit.
    if (event.LeftDown()) flags |= PLUGIN_MOUSE_LEFT_DOWN;
    if (event.LeftUp()) flags |= PLUGIN_MOUSE_LEFT_UP;
    if (event.RightDown()) flags |= PLUGIN_MOUSE_RIGHT_DOWN;
    if (event.RightUp()) flags |= PLUGIN_MOUSE_RIGHT_UP;
    if (event.Moving()) flags |= PLUGIN_MOUSE_MOVING;
    if (event.Dragging()) flags |= PLUGIN_MOUSE_DRAGGING;
    if (viewKind == 4) flags |= PLUGIN_MOUSE_FRONT_VIEW;
    if (viewKind == 2) flags |= PLUGIN_MOUSE_RIGHT_VIEW;
    if (element->type != ENTITY_TYPE_PRIMARY && element->type != ENTITY_TYPE_SLICE) return RUVO_OK;
    if (!lib->hasMouseEvent()) return RUVO_ERROR_UNDEFINED;
    const int rc = lib->mouseEvent(element, flags, x, y, z);
    if (rc == RUVO_OK || rc == RUVO_ERROR_ELEMENT_FINISHED) return rc;
    showErrorBox(rc, nullptr, nullptr, mainParent(), lib->getUiParameters()->name);
    return RUVO_ERROR_UNDEFINED;
}
