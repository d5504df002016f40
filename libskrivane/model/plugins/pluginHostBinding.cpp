/*
 * Binds elements to their plug-in libraries, creates the plug-in instances, hands over saved
 * parameters and places the elements in the project tree. The rest of the engine reaches these
 * functions through the entityHost table, which connectPluginHost fills and disconnectPluginHost
 * clears. Each binding looks the library up by name, sets library and panel on the element and
 * then creates the instance; parameters follow only after that. All elements of one library share
 * its single panel.
 */
#include "model/plugins/pluginHostBinding.h"

#include <new>
#include <vector>

#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "ruvo_error.h"
#include "model/accounts/user_accounts.h"

namespace {

uint32_t projectFlagsOf(const entityBase *element) { return getProjectFlags(element->project, element->engine); }

void logBindingFailure(const entityBase *element, const wxString &library, int code, const char *what) {
    writeLog(5, "Element %u \"%s\": element plug-in \"%s\" %s (%d); the element is kept without it", element->uid,
             static_cast<const char *>(element->name.utf8_str()), static_cast<const char *>(library.utf8_str()), what,
             code);
}

// Panels are windows of the shell, which made them; it lays them out too.
void layoutPanel(wxWindow *panel) {
    if (panel && entityHost.layoutPluginPanel) entityHost.layoutPluginPanel(panel);
}

// Steps shared by every binding: the library of the kind's list, its shared
// panel, the panel shown when asked, the instance. On failure the element is
// left as it was found: unbound, without panel.
int bindToLibrary(entityBase *element, drvxExternalIOLibs *list, const wxString &name, bool showPanel,
                  bool *panelShown) {
    *panelShown = false;
    drvxExternalIOLib *lib = list ? list->findByName(name) : nullptr;
    if (!lib) {
        logBindingFailure(element, name, RUVO_ERROR_UNDEFINED, "not found");
        return RUVO_ERROR_UNDEFINED;
    }
    // A second binding must not leave the first instance behind.
    if (element->library && element->library != lib) element->library->deleteInstance(element);
    // Library and panel are set before createInstance, so the element is already complete when the
    // plug-in receives it. The failure branch below takes both back.
    element->library = lib;
    // The panel is made at the first binding and kept in the library. Later elements reuse it, and
    // without a shell callback it stays null.
    if (!lib->panel && entityHost.newPluginPanel) lib->panel = entityHost.newPluginPanel();
    element->panel = lib->panel;
    if (showPanel && lib->panel && entityHost.showPluginPanel) {
        entityHost.showPluginPanel(element->engine, lib->panel, wxEmptyString, false, lib->getPath());
        *panelShown = true;
    }
    const int result = lib->createInstance(element, element->engine);
    if (result != RUVO_OK) {
        if (*panelShown && entityHost.removePropertyPage) entityHost.removePropertyPage(0);
        *panelShown = false;
        element->library = nullptr;
        element->panel = nullptr;
        logBindingFailure(element, name, result, "made no instance");
    }
    return result;
}

// The library's UI parameters and the refresh callback for a bound element.
void finishBinding(entityBase *element) {
    drvxExternalIOLib *lib = element->library;
    element->setUiParameters(lib->getUiParameters());
    if (lib->hasSetRefreshCallback()) lib->setRefreshCallback(element);
    layoutPanel(element->panel);
}

// Saved parameters: the element is selected in its plug-in and handed the data.
int handOverData(entityBase *element, const std::vector<uint8_t> &data) {
    drvxExternalIOLib *lib = element->library;
    element->outputValid = 0;
    lib->select(element, projectFlagsOf(element), false);
    const int result =
        lib->handOverSaveData(element, static_cast<uint32_t>(data.size()), data.empty() ? nullptr : data.data());
    if (result != RUVO_OK)
        writeLog(5, "Element %u: element plug-in \"%s\" refused its parameters (%d)", element->uid,
                 static_cast<const char *>(lib->getPath().utf8_str()), result);
    return result;
}

void takePageOff(bool panelShown) {
    if (panelShown && entityHost.removePropertyPage) entityHost.removePropertyPage(0);
}

int hostAttachPlugin(entityBase *element, entityGroup *group, const wxString &library, uint32_t size, const void *data,
                     bool addToTree, bool withUi, bool recalculate) {
    return attachElementPlugin(element, group, library, size, data, addToTree, withUi, recalculate);
}

int hostAttachPrimaryPlugin(entityBase *element, const wxString &library, bool withUi) {
    return attachElementPrimaryPlugin(element, library, withUi);
}

void hostDeleteInstance(entityBase *element) {
    if (element && element->library) element->library->deleteInstance(element);
}

// Selecting null tells the plug-in that no element is selected; the element itself only supplies
// the library and the project flags.
void hostDeselect(entityBase *element) {
    if (element && element->library && element->library->hasSelect())
        element->library->select(nullptr, projectFlagsOf(element), false);
}

bool hostGetCharOutput(entityBase *element, wxString *text) {
    if (!element || !element->library || !element->library->hasGetCharOutput()) return false;
    return element->library->getCharOutput(element, text) == RUVO_OK;
}

bool hostGetSaveData(entityBase *element, std::vector<uint8_t> *data) {
    if (!element || !element->library) return false;
    return element->library->getSaveData(element, data);
}

}  // namespace

// Does the binding only: the refresh callback, saved parameters and the tree are left to
// attachElementPlugin. With withUi the page is shown during the binding, laid out, and taken off
// again before returning.
int attachElementPrimaryPlugin(entityBase *element, const wxString &library, bool withUi) {
    if (!element || library.empty()) return RUVO_ERROR_UNDEFINED;
    // The plug-in sees the logged-in user from its first call on.
    element->privileges = &userPrivilegeInfo;
    element->currentUser = currentUser;
    bool panelShown = false;
    const int result = bindToLibrary(element, priPluginLibs, library, withUi, &panelShown);
    if (result != RUVO_OK) return result;
    element->setUiParameters(element->library->getUiParameters());
    if (withUi) {
        layoutPanel(element->panel);
        takePageOff(panelShown);
    }
    return result;
}

// Primary and slice elements go through attachElementPrimaryPlugin and join group, and recalculate
// has no effect on them. The other kinds ignore group and are attached to the primary element that
// is their parent.
int attachElementPlugin(entityBase *element, entityGroup *group, const wxString &library, uint32_t size,
                        const void *data, bool addToTree, bool withUi, bool recalculate) {
    if (!element || library.empty()) return RUVO_ERROR_UNDEFINED;
    const int32_t kind = element->type;
    if (kind != ENTITY_TYPE_PRIMARY && kind != ENTITY_TYPE_SLICE && kind != ENTITY_TYPE_ADDITIONAL &&
        kind != ENTITY_TYPE_POSTPROC && kind != ENTITY_TYPE_INPUT)
        return RUVO_ERROR_UNDEFINED;
    drvxExternalIOLibs *list = pluginListForType(kind);

    // The plug-in gets a copy of its own; without memory for it the element
    // is bound without parameters.
    std::vector<uint8_t> copy;
    // Becomes false only when the copy could not be allocated. A null or zero-length block leaves
    // it true with an empty copy, so the plug-in still gets a hand-over call, with null and length
    // 0.
    bool haveData = true;
    if (data && size > 0) {
        try {
            copy.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
        } catch (const std::bad_alloc &) {
            haveData = false;
        }
    }

    if (kind == ENTITY_TYPE_PRIMARY || kind == ENTITY_TYPE_SLICE) {
        const int result = attachElementPrimaryPlugin(element, library, withUi);
        if (result != RUVO_OK) return result;
        drvxExternalIOLib *lib = element->library;
        if (lib->hasSetRefreshCallback()) lib->setRefreshCallback(element);
        if (haveData) handOverData(element, copy);
        // Added last, when the element is already bound and has been offered its parameters.
        // Without a group it is bound but joins no tree here.
        if (group) group->addChild(element, lib->getUiParameters(), addToTree, false);
        return RUVO_OK;
    }

    // Attached kinds show their panel while they are bound, whatever withUi says.
    bool panelShown = false;
    int result = bindToLibrary(element, list, library, true, &panelShown);
    if (result != RUVO_OK) return result;
    drvxExternalIOLib *lib = element->library;
    finishBinding(element);
    if (haveData) handOverData(element, copy);
    // Null when there is no parent or the parent is not a primary element. The element is then
    // bound but not attached to anything.
    entityPrimary *parentPrimary = dynamic_cast<entityPrimary *>(element->parent);

    if (kind == ENTITY_TYPE_INPUT) {
        // An input plug-in without a recalculation of its own has nothing to fail.
        result = haveData && lib->hasRecalculate() ? lib->recalculate(element, 0) : RUVO_OK;
        // The input element is attached even when the recalculation failed; the caller learns of
        // the failure from the result.
        if (parentPrimary) parentPrimary->setInputElement(element, lib->getUiParameters(), true, false);
        takePageOff(panelShown);
        return result;
    }

    // A failure here returns before the element joins the parent's sub-elements. It keeps its
    // library and instance, so the caller still holds a bound element.
    if (recalculate && haveData) {
        result = lib->recalculate(element, 0);
        if (result != RUVO_OK) {
            takePageOff(panelShown);
            return result;
        }
    }
    if (parentPrimary) {
        // The sub-element group may have to be created first; null is reported as lack of memory,
        // with the element bound but not added.
        entityGroup *sub = parentPrimary->ensureSubElements();
        if (!sub) {
            takePageOff(panelShown);
            return RUVO_ERROR_NO_MEMORY;
        }
        sub->addChild(element, lib->getUiParameters(), addToTree, false);
    }
    takePageOff(panelShown);
    return RUVO_OK;
}

// Copies an instance by passing the source's save data to a new instance in the same library. On
// any failure the copy ends without library and panel, while the source keeps its own.
int clonePluginInstance(entityBase *source, entityBase *copy, bool clearSelection, bool withoutPanel) {
    if (!source || !copy || !source->library) return RUVO_ERROR_UNDEFINED;
    drvxExternalIOLib *lib = source->library;
    const uint32_t flags = projectFlagsOf(source);
    // The source is selected before its data is requested. If it delivers none, data stays empty
    // and the copy receives null with length 0.
    lib->select(source, flags, false);
    std::vector<uint8_t> data;
    lib->getSaveData(source, &data);

    copy->library = lib;
    copy->panel = lib->panel;
    bool panelShown = false;
    if (!withoutPanel && lib->panel && entityHost.showPluginPanel) {
        entityHost.showPluginPanel(copy->engine, lib->panel, wxEmptyString, false, lib->getPath());
        panelShown = true;
    }
    int result = lib->createInstance(copy, copy->engine);
    if (result != RUVO_OK) {
        takePageOff(panelShown);
        copy->library = nullptr;
        copy->panel = nullptr;
        return result;
    }
    if (lib->hasSetRefreshCallback()) lib->setRefreshCallback(copy);
    lib->select(copy, flags, false);
    result = lib->handOverSaveData(copy, static_cast<uint32_t>(data.size()), data.empty() ? nullptr : data.data());
    // The copy is selected a second time, now with fillUi set, because only after the hand-over
    // does it hold the parameters to be shown.
    lib->select(copy, flags, true);
    if (!withoutPanel) {
        layoutPanel(lib->panel);
        takePageOff(panelShown);
    }
    if (clearSelection && entityHost.clearCanvasSelection) entityHost.clearCanvasSelection();
    if (result != RUVO_OK) {
        // The caller drops the copy unbound: its instance goes here.
        lib->deleteInstance(copy);
        copy->library = nullptr;
        copy->panel = nullptr;
    }
    return result;
}

// createElementPluginLists calls this after all four lists exist, so no attach request can arrive
// through the table while they are still being built.
void connectPluginHost() {
    entityHost.attachPlugin = &hostAttachPlugin;
    entityHost.attachPrimaryPlugin = &hostAttachPrimaryPlugin;
    entityHost.clonePluginInstance = &clonePluginInstance;
    entityHost.deleteInstance = &hostDeleteInstance;
    entityHost.deselect = &hostDeselect;
    entityHost.getCharOutput = &hostGetCharOutput;
    entityHost.getSaveData = &hostGetSaveData;
}

// Clears every entry that connectPluginHost sets; an entry added there needs its counterpart here,
// or it would stay callable after the libraries are deleted.
void disconnectPluginHost() {
    entityHost.attachPlugin = nullptr;
    entityHost.attachPrimaryPlugin = nullptr;
    entityHost.clonePluginInstance = nullptr;
    entityHost.deleteInstance = nullptr;
    entityHost.deselect = nullptr;
    entityHost.getCharOutput = nullptr;
    entityHost.getSaveData = nullptr;
}
