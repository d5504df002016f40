/*
 * Turns a result code into message text and shows it in a modal box. showErrorBox hands its
 * arguments to getErrorText, which looks up the plug-in's exported functions by symbol name and
 * falls back to the engine's own texts where one is missing. The name found on the way becomes the
 * first line of the box.
 */
#include "model/error_text.h"

#include <cstring>

#include "hostkit/errorCodeText.h"
#include "model/resource_bundle.h"
#include "ruvo_dlib.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

namespace {

// A plug-in's 8-bit text, read as UTF-8 up to its terminator or max bytes.
wxString pluginText(const char *text, size_t max) {
    if (!text) return wxString();
    const size_t len = strnlen(text, max);
    // The bounded length keeps text without a terminator from being read beyond max; bytes that
    // are not valid UTF-8 give an empty string.
    return wxString::FromUTF8(text, len);
}

typedef const char *(*ruvoGetNameFn)();
typedef int (*ruvoGetErrorMessageFn)(void *instance, int size, char *buffer);

}  // namespace

wxString getErrorText(int code, const errorSource *source, void *instance, const wxString &context,
                      wxString *pluginName) {
    if (code == RUVO_OK) return wxString();
    ruvoDlib *lib = source ? source->library : nullptr;
    if (pluginName) {
        pluginName->clear();
        if (source) {
            if (auto getName =
                    reinterpret_cast<ruvoGetNameFn>(lib ? ruvo_dlib_get_symbol(lib, "ruvo_get_name") : nullptr))
                *pluginName = translate(pluginText(getName(), 400));
            // Reached without a library, without the symbol, or when the plug-in's own name came
            // out empty.
            if (pluginName->empty()) *pluginName = source->libraryName;
        }
    }
    if (code == RUVO_ERROR_CUSTOM) {
        if (!source) return errorCodeText(code, context);
        if (auto getMessage = reinterpret_cast<ruvoGetErrorMessageFn>(
                lib ? ruvo_dlib_get_symbol(lib, "ruvo_get_error_message") : nullptr)) {
            // The plug-in is told 200 of the 201 zeroed bytes, so a text filling all 200 still
            // ends in a zero.
            char buffer[201] = {};
            if (getMessage(instance, 200, buffer) == RUVO_OK) return pluginText(buffer, 200);
        }
        return translate("An undefined error occurred");
    }
    return errorCodeText(code, context);
}

void showErrorBox(int code, const errorSource *source, void *instance, wxWindow *parent, const wxString &context) {
    if (code == RUVO_OK || code == RUVO_ERROR_ELEMENT_FINISHED) return;
    if (!isMessageBoxEnabled(engineInitPtr)) return;
    wxString name;
    const wxString text = getErrorText(code, source, instance, context, &name);
    const wxString message = name.empty() ? text : name + ":\n" + text;
    ruvoMessageBox(nullptr, true, message, translate("Error"), 0x8204, parent, -1, -1);
}
