// The exported start and end of the engine. No exception leaves these.
#include <wx/msgdlg.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/value_slot.h"
#include "shell/interface/guardedCall.h"
#include "shell/interface/namedCommands.h"
#include "model/result_callback.h"
#include "shell/startup/engine_lifecycle.h"
#include "skrivane.h"

namespace {

int registerStartCallbacks(const startKeyCallbacks &cbs) {
    if (cbs.haveCallback && setResultCallback(reinterpret_cast<resultCallback>(cbs.callback)) != RUVO_OK)
        return RUVO_ERROR_INVALID_INPUT;
    if (cbs.haveCallback2 && setResultCallback2(reinterpret_cast<resultCallback2>(cbs.callback2)) != RUVO_OK)
        return RUVO_ERROR_INVALID_INPUT;
    return RUVO_OK;
}

int initList(int *count, va_list args) {
    int ignored = 0;
    int *counter = count ? count : &ignored;
    *counter = 0;
    // A start of an engine that runs would build its project and windows
    // anew under the host's feet (its elements gone): it is refused, and
    // nothing of the running engine changes.
    if (isEngineRunning()) return RUVO_ERROR_BUSY;
    clearStartupDone();
    if (!ensureEngineInitRecord()) return RUVO_ERROR_NO_MEMORY;
    startKeyCallbacks callbacks;
    va_list pairs;
    va_copy(pairs, args);
    const startKeyParse parsed = parseStartKeys(*engineInitPtr, pairs, &callbacks);
    va_end(pairs);
    *counter = parsed.count;
    if (parsed.result != RUVO_OK) {
        if (engineInitPtr->debugLog)
            ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr),
                           "Unknown initialisation tag \"" + parsed.unknownKey + "\" found!", wxMessageBoxCaptionStr,
                           wxOK);
        return parsed.result;
    }
    const int rc = registerStartCallbacks(callbacks);
    if (rc != RUVO_OK) return rc;
    // The named-command table, and with it the relay's selection handlers,
    // is in place before the engine starts.
    buildCommandTable();
    return launchEngine();
}

}  // namespace

int skrv_init_if_list(int *count, va_list args) {
    return guardedCall([&] { return initList(count, args); });
}

int skrv_init_if(int *count, ...) {
    va_list args;
    va_start(args, count);
    int rc = RUVO_OK;
    try {
        if (!ensureEngineInitRecord()) {
            va_end(args);
            return RUVO_ERROR_NO_MEMORY;
        }
        va_list peek;
        va_copy(peek, args);
        const char *first = va_arg(peek, const char *);
        if (first && std::strcmp(first, "InitCustomWXThread") == 0) {
            const valueSlot slot = SKRV_VALUE_SLOT(peek);
            engineInitPtr->customWxThread = slotUnsigned(slot) != 0 ? 1 : 0;
            va_end(peek);
            va_end(args);
            return RUVO_OK;
        }
        va_end(peek);
        if (!isEngineRunning()) {
            engineInitPtr->inhibitElements.Clear();
            engineInitPtr->hideElements.Clear();
        }
        rc = initList(count, args);
    } catch (const std::bad_alloc &) {
        rc = RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        rc = RUVO_ERROR_UNDEFINED;
    }
    va_end(args);
    return rc;
}

int skrv_exit_if(void) {
    try {
        shutdownEngine();
    } catch (...) {
    }
    return RUVO_OK;
}

int skrv_is_active(void) {
    try {
        return isEngineActive() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
