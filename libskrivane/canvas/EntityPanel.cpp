#include "canvas/EntityPanel.h"

#include "model/elements/entityBase.h"
#include "model/resource_bundle.h"

EntityPanel::EntityPanel(wxWindow *parent, projectData *p, engineInitData *engine)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxBORDER_NONE),
      project(p),
      init(engine) {
    const wxTreeItemId root = AddRoot(translate("Project"));
    Expand(root);
}

void EntityPanel::unselectAll() {
    quiet = true;
    UnselectAll();
    quiet = false;
}

void EntityPanel::clear() {
    unselectAll();
    if (GetRootItem().IsOk()) DeleteChildren(GetRootItem());
}

void EntityPanel::selectItem(const wxTreeItemId &item, bool notify) {
    if (!item.IsOk()) return;
    quiet = !notify;
    SelectItem(item);
    quiet = false;
}

void EntityPanel::updateElementItem(entityBase *element, bool) {
    if (!element || !element->treeItem.IsOk()) return;
    SetItemText(element->treeItem, element->name);
    if (const pluginUiParameters *ui = element->getUiParameters())
        if (ui->colour.IsOk()) SetItemBackgroundColour(element->treeItem, ui->colour);
}
