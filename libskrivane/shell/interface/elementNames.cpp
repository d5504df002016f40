// Element names and uids at the exported interface: a host names elements
// only by their uid or their name. The functions work on the project's root
// group in the calling thread, under the element tree's mutex.
#include <new>

#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "model/commandRelay.h"
#include "shell/interface/guardedCall.h"
#include "shell/interface/namedCommands.h"
#include "skrivane.h"

namespace {

// Without a project both helpers give null, and the functions below treat a null root group like
// an element that was not found. They fetch the root only after taking the lock.
ruvoMutex *treeMutex() { return projectDataPtr ? projectDataPtr->entityMutex : nullptr; }
entityGroup *rootGroup() { return projectDataPtr ? projectDataPtr->rootGroup : nullptr; }

// maxBytes is the length the host gave, or -1 from getUid, where the host passes a name without a
// length.
wxString hostText(const char *text, int maxBytes, bool utf8) {
    return utf8 ? ruvo_unicode_charToStringUTF8(text, maxBytes) : ruvo_unicode_charToStringASCII(text, maxBytes);
}

// The callers have already checked that the buffer is not null and that size is at least 1.
void copyName(const wxString &name, char *buffer, int size, bool utf8) {
    if (utf8)
        ruvo_unicode_stringToCharUTF8(name, buffer, size);
    else
        ruvo_unicode_stringToCharASCII(name, buffer, size);
}

int getName(int uid, char *buffer, int size, bool utf8) {
    if (!buffer || size < 1) return RUVO_ERROR_INVALID_INPUT;
    // Held until the name is copied, so the element cannot be renamed or removed under the mutex
    // between the search and the copy.
    ruvoMutexLocker lock(treeMutex());
    entityGroup *root = rootGroup();
    const entityBase *e = root ? root->findByUid(static_cast<uint32_t>(uid), false) : nullptr;
    if (!e) return RUVO_ERROR_NO_RESOURCES;
    copyName(e->name, buffer, size, utf8);
    return RUVO_OK;
}

// Works in two steps: it changes the name under the mutex, then has the element tree's item
// updated through the command relay. A length of 0 is accepted.
int setName(int uid, const char *name, int length, bool utf8) {
    if (!name || length < 0) return RUVO_ERROR_INVALID_INPUT;
    entityBase *e;
    {
        // The lock ends with this block because the relayed command takes the same mutex again;
        // holding it while the command runs on another thread could block both for good.
        ruvoMutexLocker lock(treeMutex());
        entityGroup *root = rootGroup();
        e = root ? root->findByUid(static_cast<uint32_t>(uid), false) : nullptr;
        if (!e) return RUVO_ERROR_NO_RESOURCES;
        e->name = hostText(name, length, utf8);
    }
    if (hasElementTree() && commandServices.updateElementItem) {
        // The command carries the uid and not the pointer e. The mutex is free in between, so the
        // element may be gone by then; the command looks it up again and does nothing if it finds
        // none.
        const uint32_t wanted = static_cast<uint32_t>(uid);
        canvasCommandRelay().run([wanted] {
            ruvoMutexLocker lock(treeMutex());
            entityGroup *root = rootGroup();
            if (entityBase *item = root ? root->findByUid(wanted, false) : nullptr)
                commandServices.updateElementItem(item);
            return RUVO_OK;
        });
    }
    // The name is already stored at this point, so the relay's result does not change the answer.
    return RUVO_OK;
}

// The element at index of the depth-first list below group.
entityBase *atFlatIndex(const entityGroup *group, int index) { return group->getByFlatIndex(&index); }

// A host lists all elements by counting index up from 0 until RUVO_ERROR_NO_RESOURCES. Each call
// locks anew, so a change to the tree between two calls can shift the positions.
int listName(int index, char *buffer, int size, bool utf8) {
    if (!buffer || size < 1 || index < 0) return RUVO_ERROR_INVALID_INPUT;
    ruvoMutexLocker lock(treeMutex());
    entityGroup *root = rootGroup();
    const entityBase *e = root ? atFlatIndex(root, index) : nullptr;
    if (!e) return RUVO_ERROR_NO_RESOURCES;
    copyName(e->name, buffer, size, utf8);
    return RUVO_OK;
}

int getUid(const char *name, int *uid, bool utf8) {
    if (!name || !uid) return RUVO_ERROR_INVALID_INPUT;
    ruvoMutexLocker lock(treeMutex());
    entityGroup *root = rootGroup();
    const entityBase *e = root ? root->findByName(hostText(name, -1, utf8)) : nullptr;
    // On failure *uid keeps its old value, so the host must look at the return code first.
    if (!e) return RUVO_ERROR_NO_RESOURCES;
    *uid = static_cast<int>(e->uid);
    return RUVO_OK;
}

// Uses the same flat order as listName, so while the tree is unchanged one index gives the name
// and the uid of the same element.
int listUid(int index, int *uid) {
    if (!uid || index < 0) return RUVO_ERROR_INVALID_INPUT;
    ruvoMutexLocker lock(treeMutex());
    entityGroup *root = rootGroup();
    const entityBase *e = root ? atFlatIndex(root, index) : nullptr;
    if (!e) return RUVO_ERROR_NO_RESOURCES;
    *uid = static_cast<int>(e->uid);
    return RUVO_OK;
}

int listSubUid(int index, int parentUid, int *uid) {
    if (!uid || index < 0) return RUVO_ERROR_INVALID_INPUT;
    ruvoMutexLocker lock(treeMutex());
    entityGroup *root = rootGroup();
    entityBase *parent = root ? root->findByUid(static_cast<uint32_t>(parentUid), false) : nullptr;
    // An unknown parent is invalid input, while an index past the end answers
    // RUVO_ERROR_NO_RESOURCES, so a host can tell a wrong parent from the end of the list.
    if (!parent) return RUVO_ERROR_INVALID_INPUT;
    const entityGroup *below;
    if (parent->type == ENTITY_TYPE_PRIMARY) {
        // A primary element stands for its attached sub-elements.
        below = parent->getSubElements();
        // A primary element without sub-elements answers like an empty list.
        if (!below) return RUVO_ERROR_NO_RESOURCES;
    } else {
        below = asGroup(parent);
        // An element that is neither primary nor a group has nothing below it to list, so asking
        // for it counts as a wrong parent.
        if (!below) return RUVO_ERROR_INVALID_INPUT;
    }
    const entityBase *e = atFlatIndex(below, index);
    if (!e) return RUVO_ERROR_NO_RESOURCES;
    *uid = static_cast<int>(e->uid);
    return RUVO_OK;
}

}  // namespace

// The exported functions differ only in the encoding flag they pass. The lambda copies the
// pointers, not what they point to, which is enough because guardedCall runs it before returning.
int skrv_get_element_name(int uid, char *buffer, int size) {
    return guardedCall([=] { return getName(uid, buffer, size, false); });
}

int skrv_get_element_name_utf8(int uid, char *buffer, int size) {
    return guardedCall([=] { return getName(uid, buffer, size, true); });
}

int skrv_set_element_name(int uid, const char *name, int length) {
    return guardedCall([=] { return setName(uid, name, length, false); });
}

int skrv_set_element_name_utf8(int uid, const char *name, int length) {
    return guardedCall([=] { return setName(uid, name, length, true); });
}

int skrv_list_element_names(int index, char *buffer, int size) {
    return guardedCall([=] { return listName(index, buffer, size, false); });
}

int skrv_list_element_names_utf8(int index, char *buffer, int size) {
    return guardedCall([=] { return listName(index, buffer, size, true); });
}

int skrv_get_element_uid(const char *name, int *uid) {
    return guardedCall([=] { return getUid(name, uid, false); });
}

int skrv_get_element_uid_utf8(const char *name, int *uid) {
    return guardedCall([=] { return getUid(name, uid, true); });
}

int skrv_list_element_uids(int index, int *uid) {
    return guardedCall([=] { return listUid(index, uid); });
}

int skrv_list_element_subuids(int index, int parentUid, int *uid) {
    return guardedCall([=] { return listSubUid(index, parentUid, uid); });
}
