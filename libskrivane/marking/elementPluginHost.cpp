/*
 * Passes the marking walk's plug-in calls on to the external I/O library bound to each element.
 * connectElementPluginCalls copies a table of pointers to the functions below into elementCalls,
 * and disconnectElementPluginCalls overwrites it with null entries. Each function takes the
 * library from the element at the moment of the call, so a null or unbound element gets false or
 * RUVO_ERROR_FUNCTION_MISSING. The table is replaced by plain assignment without a lock, so
 * neither call may run while another thread is walking elements.
 */
#include "marking/elementPluginHost.h"

#include <algorithm>
#include <cstring>

#include "model/elements/entityBase.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

drvxExternalIOLib *libraryOf(entityBase *element) { return element ? element->library : nullptr; }

bool hasEntry(entityBase *element, int entry) {
    drvxExternalIOLib *lib = libraryOf(element);
    if (!lib) return false;
    switch (entry) {
        case ELEMENT_ENTRY_GET_BIN_VALUE:
            return lib->hasGetBinValue();
        case ELEMENT_ENTRY_RELEASE_BIN_DATA:
            return lib->hasReleaseBinData();
        case ELEMENT_ENTRY_CONTINUOUS_STREAM:
            return lib->hasContinuousStream();
        case ELEMENT_ENTRY_CHECK_INPUT_VALUE:
            return lib->hasCheckInputValue();
        case ELEMENT_ENTRY_TRIGGER_INPUT:
            return lib->hasTriggerInput();
        default:
            return false;
    }
}

int getBinValue(entityBase *element, uint32_t *routing, ruvoBinHead **block, int32_t *head, int32_t *scanhead,
                bool triggerInputs) {
    drvxExternalIOLib *lib = libraryOf(element);
    if (!lib) return RUVO_ERROR_FUNCTION_MISSING;
    // Starts as null, so the caller's block pointer is overwritten in every case and is null when
    // the library hands nothing out.
    void *out = nullptr;
    const int r = lib->getBinValue(element, routing, &out, head, scanhead, triggerInputs);
    if (block) *block = static_cast<ruvoBinHead *>(out);
    return r;
}

int releaseBinData(entityBase *element, uint32_t routing) {
    drvxExternalIOLib *lib = libraryOf(element);
    return lib ? lib->releaseBinData(element, routing) : RUVO_ERROR_FUNCTION_MISSING;
}

bool continuousStream(entityBase *element, int32_t *head, int32_t *scanhead) {
    drvxExternalIOLib *lib = libraryOf(element);
    // The entry answers a truth value, not a result code; a missing entry
    // (whose wrapper answers 30) must not count as a stream that skips the
    // flush of the heads before the element's block.
    return lib && lib->hasContinuousStream() && lib->continuousStream(element, head, scanhead) != 0;
}

// A value is ready (31): the plug-in's text goes into the engine's
// input-text block as UTF-8, cut to what the block holds, its length in
// param2.
int checkInputValue(entityBase *element, const ioControlData *state, int head, ruvoBinHead *inputText) {
    drvxExternalIOLib *lib = libraryOf(element);
    if (!lib) return RUVO_ERROR_FUNCTION_MISSING;
    const int r = lib->checkInputValue(element, state, uint32_t(head));
    // A 31 whose text cannot be fetched is still returned as 31; the input-text block then keeps
    // what it held before.
    if (r != 31 || !inputText || !lib->hasGetCharOutput()) return r;
    wxString text;
    if (lib->getCharOutput(element, &text) != RUVO_OK) return r;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const size_t room = inputText->dataSize > 0 ? size_t(inputText->dataSize) : 0;
    // Without this return, room - 1 below would wrap round to a huge size and the copy would run
    // past the block.
    if (room == 0) return r;
    // One byte is kept for the closing zero. With dataSize 8 and a text of 10 bytes, n is 7 and
    // data[7] becomes 0.
    const size_t n = std::min(utf8.length(), room - 1);
    uint8_t *data = RUVO_BIN_DATA(inputText);
    std::memcpy(data, utf8.data(), n);
    data[n] = 0;
    inputText->param2 = uint32_t(n);
    return r;
}

int triggerInput(entityBase *element, int value) {
    drvxExternalIOLib *lib = libraryOf(element);
    return lib ? lib->triggerInput(element, uint32_t(value)) : RUVO_ERROR_FUNCTION_MISSING;
}

}  // namespace

elementPluginCalls hostElementPluginCalls() {
    elementPluginCalls calls{};
    calls.hasEntry = &hasEntry;
    calls.getBinValue = &getBinValue;
    calls.releaseBinData = &releaseBinData;
    calls.continuousStream = &continuousStream;
    calls.checkInputValue = &checkInputValue;
    calls.triggerInput = &triggerInput;
    return calls;
}

void connectElementPluginCalls() { elementCalls = hostElementPluginCalls(); }

void disconnectElementPluginCalls() { elementCalls = elementPluginCalls{}; }
