// Binding elements to their element plug-ins. The plug-in host looks the
// library up in the list of the element's kind and makes the instance; the
// element classes only check what they can check themselves.
#include "model/elements/entityBase.h"
#include "model/elements/entityServices.h"

namespace {
bool hasPluginList(int type) {
    return type == ENTITY_TYPE_PRIMARY || type == ENTITY_TYPE_ADDITIONAL || type == ENTITY_TYPE_POSTPROC ||
           type == ENTITY_TYPE_INPUT || type == ENTITY_TYPE_SLICE;
}
}  // namespace

int entityBase::attachPlugin(entityGroup *group, const wxString &libraryName, uint32_t size, const void *data,
                             bool addToTree, bool withUi, bool recalculate) {
    if (libraryName.empty() || !hasPluginList(type)) return RUVO_ERROR_UNDEFINED;
    // Without the plug-in host no library is loaded, so none matches.
    if (!entityHost.attachPlugin) return RUVO_ERROR_UNDEFINED;
    return entityHost.attachPlugin(this, group, libraryName, size, data, addToTree, withUi, recalculate);
}

int entityBase::attachPrimaryPlugin(const wxString &libraryName, bool withUi) {
    if (libraryName.empty()) return RUVO_ERROR_UNDEFINED;
    if (!entityHost.attachPrimaryPlugin) return RUVO_ERROR_UNDEFINED;
    return entityHost.attachPrimaryPlugin(this, libraryName, withUi);
}
