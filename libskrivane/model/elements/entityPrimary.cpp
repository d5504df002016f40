/*
 * Ties a primary element to what hangs on it: a group of sub-elements, an input element that takes
 * over its trace text, and a record of the file it was imported from. The sub-element group is
 * made on first demand, so methods here check for null before using it. Moving the element moves
 * that group along, while rotating only invalidates its dependents. The element owns the group,
 * the input and the importer parameters, and its destructor releases them.
 */
#include "model/elements/entityPrimary.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeRefresh.h"
#include "ruvo_unicode.h"

entityPrimary::entityPrimary(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement)
    : entityBase(engineData, projectPtr, parentElement),
      subElements(nullptr),
      importSource(),
      inputElement(nullptr),
      hasImportSource(0),
      importerParameters(nullptr),
      importerParameterSize(0) {
    type = ENTITY_TYPE_PRIMARY;
    std::memset(&importSource, 0, sizeof(importSource));
    // The one property page of primary elements exists once the main window does.
    if (entityHost.primaryPage) entityHost.primaryPage(engineData, projectPtr);
}

entityPrimary::~entityPrimary() {
    // Deselecting comes first, while the element and all it owns are still there for the host to
    // work with.
    if (library && entityHost.deselect) entityHost.deselect(this);
    std::free(importerParameters);
    importerParameters = nullptr;
    importerParameterSize = 0;
    if (subElements) {
        subElements->removeAllChildren(true);
        delete subElements;
        subElements = nullptr;
    }
    delete inputElement;
    inputElement = nullptr;
    delete linkedElement;
    linkedElement = nullptr;
}

entityGroup *entityPrimary::ensureSubElements() {
    // When memory runs out subElements stays null, and the next call tries again.
    if (!subElements) subElements = new (std::nothrow) entityGroup(engine, project, this, true);
    return subElements;
}

// Stores the input, which the destructor later deletes. The pointer is set even when the tree part
// is skipped, and null just empties the slot. The name from ui is used only for an input that has
// none.
void entityPrimary::setInputElement(entityBase *input, const pluginUiParameters *ui, bool addToTree, bool select) {
    if (type != ENTITY_TYPE_PRIMARY) return;
    inputElement = input;
    if (!input || !addToTree) return;
    if (ui) {
        if (input->name.empty()) input->name = ui->name;
        input->setUiParameters(ui);
    }
    if (hasElementTree()) {
        // The item has to be inserted before it can be selected through input->treeItem.
        if (entityHost.addElementItem) entityHost.addElementItem(-1, input);
        if (select && entityHost.selectItem) entityHost.selectItem(input->treeItem, true);
    }
}

entityBase *entityPrimary::findSubElement(int subType) const {
    if (!subElements) return nullptr;
    childIterator it{};
    for (entityBase *e = subElements->getChild(true, &it); e; e = subElements->getChild(false, &it))
        if (e->type == subType) return e;
    return nullptr;
}

void entityPrimary::rotate(const drvx_point *about, double ax, double ay, double az) {
    // Sub-elements are not rotated themselves; what depends on this element is invalidated
    // instead.
    if (subElements) invalidateDependents(subElements, this, false);
    entityBase::rotate(about, ax, ay, az);
}

void entityPrimary::translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) {
    entityBase::translate(dx, dy, dz, viaMatrix, keepCentre);
    // The output no longer matches the new position and has to be refreshed before use.
    outputValid = 0;
    if (subElements) subElements->translate(dx, dy, dz, viaMatrix, keepCentre);
}

namespace {

// The text a text or barcode plug-in keeps in its save data, when the data
// are long enough to hold it.
bool pluginTraceText(const wxString &libraryPath, const std::vector<uint8_t> &data, wxString *text) {
    // The kind of plug-in is told by a part of its library path. The text needs 560 + 4 * 200 =
    // 1360 bytes of save data, as UTF-32 takes four bytes a character; the barcode needs 584 +
    // 12800 = 13384. Shorter data give false and leave text unset.
    if (libraryPath.Contains("pexo_pri_text")) {
        constexpr size_t at = 560, chars = 200;
        if (data.size() < at + 4 * chars) return false;
        *text = ruvo_unicode_charToStringUTF32BE(data.data() + at, chars);
        return true;
    }
    if (libraryPath.Contains("pexo_pri_barcode")) {
        constexpr size_t at = 584, bytes = 12800;
        if (data.size() < at + bytes) return false;
        *text = ruvo_unicode_charToStringUTF8(reinterpret_cast<const char *>(data.data() + at), bytes);
        return true;
    }
    return false;
}

}  // namespace

// An input element gets the text whatever this element's own trace flag says. Without an input, a
// traced element first sends the text found in its plug-in's save data, if there is any, and then
// the text passed in, so two texts may go out for one call.
void entityPrimary::sendTraceData(const wxString &text) {
    const bool traceOn = record.flags & ENTITY_FLAG_TRACE_DATA;
    if (inputElement) {
        inputElement->sendTraceData(text);
    } else if (library && traceOn && entityHost.getSaveData) {
        std::vector<uint8_t> data;
        if (entityHost.getSaveData(this, &data)) {
            const wxString path = ruvo_unicode_charToStringUTF16BE(record.libraryPath, ENTITY_LIBRARY_PATH_CHARS);
            wxString pluginText;
            if (pluginTraceText(path, data, &pluginText)) entityBase::sendTraceData(pluginText);
        }
    }
    if (traceOn) entityBase::sendTraceData(text);
}

int entityPrimary::setImportSource(int32_t kind, const wxString &path, const void *parameters, uint32_t size) {
    hasImportSource = 1;
    // The old parameters go before the new ones are copied, so the parameters argument must not
    // point into importerParameters. Size 0 or null parameters leave the element without any.
    std::free(importerParameters);
    importerParameters = nullptr;
    importerParameterSize = 0;
    if (size > 0 && parameters) {
        importerParameters = static_cast<uint8_t *>(std::malloc(size));
        if (!importerParameters) return RUVO_ERROR_NO_MEMORY;
        std::memcpy(importerParameters, parameters, size);
        importerParameterSize = size;
    }
    ruvo_unicode_stringToCharUTF16BE(path, importSource.path, IMPORT_SOURCE_PATH_CHARS, true);
    importSource.kind = kind;
    // The watch flag is not an argument: it is the one already held in importSource.flags.
    if ((importSource.flags & IMPORT_SOURCE_WATCH) && entityHost.addFileWatch) entityHost.addFileWatch(path, this);
    return RUVO_OK;
}

int entityPrimary::getImportSource(int32_t *kind, wxString *path, void *buffer, uint32_t capacity) const {
    // With 64 bytes stored, a capacity of 32 is refused even without a buffer, while capacity 0
    // and a null buffer fetch just path and kind. Without stored parameters nothing is filled in,
    // not even path and kind.
    if (capacity != 0 && capacity < importerParameterSize) return RUVO_ERROR_INVALID_INPUT;
    if (!importerParameters || importerParameterSize == 0) return RUVO_ERROR_NO_MORE_DATA;
    if (buffer) {
        // A buffer without a capacity cannot be checked: refuse it instead of writing blindly.
        if (capacity < importerParameterSize) return RUVO_ERROR_INVALID_INPUT;
        std::memcpy(buffer, importerParameters, importerParameterSize);
    }
    if (path) *path = ruvo_unicode_charToStringUTF16BE(importSource.path, IMPORT_SOURCE_PATH_CHARS);
    if (kind) *kind = importSource.kind;
    return RUVO_OK;
}
