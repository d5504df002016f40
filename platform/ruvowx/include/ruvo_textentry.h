/* The platform's text-entry box: asks for one line of text. Like the message
 * box it belongs to the GUI thread, and a test hook can answer in place of
 * the user. */
#ifndef RUVO_TEXTENTRY_H
#define RUVO_TEXTENTRY_H

#include <wx/string.h>

#include <functional>

#include "ruvowx_export.h"

class wxWindow;

/* One call of ruvoTextEntry as the test hook sees it. */
struct ruvoTextEntryCall {
    wxString message;
    wxString caption;
    wxString defaultValue;
    wxWindow *parent;
};

/* Shows a modal box with message, caption and an input holding defaultValue.
 * True and the text in *answer when the user pressed OK; false on Cancel,
 * and always false when called outside the GUI thread or without a wxWidgets
 * application (only the hook can answer there). */
RUVOWX_API bool ruvoTextEntry(const wxString &message, const wxString &caption, const wxString &defaultValue,
                              wxWindow *parent, wxString *answer);

/* Test hook: called in place of the box; its return is whether OK was
 * pressed and *answer the text typed. An empty hook removes it. */
typedef std::function<bool(const ruvoTextEntryCall &, wxString *answer)> ruvoTextEntryHook;
RUVOWX_API void ruvoTextEntrySetTestHook(ruvoTextEntryHook hook);

#endif
