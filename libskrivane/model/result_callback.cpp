/*
 * Forwards events to the host through one of two callback slots, only one of which is meant to be
 * filled at a time. callResultCallbackForGroup turns a group event into one event per child, takes
 * each child's value from fieldOfCode and hands it to callResultCallback, which calls the host in
 * the same thread. Registration checks one slot and then fills the other as two separate steps, so
 * it relies on a single registering thread.
 */
#include "model/result_callback.h"

#include <atomic>

#include "model/debug_log.h"
#include "model/elements/entityGroup.h"

namespace {
// Registration happens in one thread while events come from many: atomics
// keep a reader from ever seeing a torn pointer.
std::atomic<resultCallback> registered1{nullptr};
std::atomic<resultCallback2> registered2{nullptr};
std::atomic<bool> groupReports{false};

// The child's value an event code names; the given value for other codes.
int fieldOfCode(int event, const entityBase *child, int value) {
    const entityRecord &r = child->record;
    // The ten codes 'f' to 'o' select pens 0 to 9: 'h' reads pens[2].
    if (event >= 'f' && event <= 'o') return r.pens[event - 'f'];
    switch (event) {
        case 'p':
        case 'r': return static_cast<int>(r.flags);
        case 'q': return r.layer;
        case 'y': return r.thickness;
        case 'z': return r.repeatMarks;
        case '{': return r.zOffsetPerRepeat;
        case '|': return r.skipMarks;
        case '}': return r.skipOffset;
        default: return value;
    }
}
}  // namespace

void setElementParameterReports(bool on) { groupReports = on; }
bool elementParameterReportsOn() { return groupReports; }

void callResultCallbackForGroup(int event, entityGroup *group, int value, double e) {
    if (!group || !groupReports) return;
    writeLog(3, "resultCallback (%d, %d, %p, %d, %d, %f)", event, 1, static_cast<void *>(group), value, 0, e);
    if (!hasResultCallback()) return;
    childIterator it;
    for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it))
        callResultCallback(event, 1, static_cast<int>(child->uid), fieldOfCode(event, child, value), 0, e, nullptr);
}

// Clearing with null is refused too while the other kind is registered; that one has to be cleared
// through setResultCallback2.
int setResultCallback(resultCallback fn) {
    if (registered2.load()) return RUVO_ERROR_INVALID_INPUT;
    registered1.store(fn);
    return RUVO_OK;
}

int setResultCallback2(resultCallback2 fn) {
    if (registered1.load()) return RUVO_ERROR_INVALID_INPUT;
    registered2.store(fn);
    return RUVO_OK;
}

bool hasResultCallback() { return registered1.load() || registered2.load(); }

// The slot is loaded once into a local, so clearing it in between cannot lead to a call through
// null, though the old callback may still be called just after it was cleared. p reaches only the
// second kind.
void callResultCallback(int event, int a, int b, int c, int d, double e, void *p) {
    if (resultCallback fn = registered1.load()) {
        writeLog(3, "resultCallback %p(%d, %d, 0x%X, %d, %d, %f)", reinterpret_cast<void *>(fn), event, a,
                 static_cast<unsigned>(b), c, d, e);
        fn(event, a, b, c, d, e);
    } else if (resultCallback2 fn2 = registered2.load()) {
        writeLog(3, "resultCallback2 %p(%d, %d, 0x%X, %d, %d, %f, %p, %p)", reinterpret_cast<void *>(fn2), event, a,
                 static_cast<unsigned>(b), c, d, e, p, nullptr);
        fn2(event, a, b, c, d, e, p, nullptr);
    }
}
