/*
 * Colours a toolbar in two layers: first the wxWidgets background colour, then a GTK style rule
 * tied to that one widget by a generated name. The GTK functions are looked up at run time, and if
 * a required one is missing only the wxWidgets colour is applied.
 */
#include "shell/window/toolbarColour.h"

#include <dlfcn.h>
#include <wx/toolbar.h>

#include <atomic>

namespace {

// GTK is in the process through wxWidgets; its entries are looked up rather
// than linked, so the engine needs no GTK development files.
typedef void *(*newProviderFn)();
typedef int (*loadCssFn)(void *, const char *, long, void **);
typedef void *(*defaultScreenFn)();
typedef void (*addProviderFn)(void *, void *, unsigned);
typedef void (*setNameFn)(void *, const char *);

// GTK's priority for application styles, which ranks above the theme, so the rule wins over the
// theme's own background.
const unsigned PRIORITY_APPLICATION = 600;

// Searches the libraries already loaded into the process and gives null if the name is absent.
// Nothing checks T against the real C signature, so the typedefs above must match it exactly.
template <typename T>
T gtkEntry(const char *name) {
    return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

void styleNative(wxToolBar *bar, const wxColour &colour) {
    auto newProvider = gtkEntry<newProviderFn>("gtk_css_provider_new");
    auto loadCss = gtkEntry<loadCssFn>("gtk_css_provider_load_from_data");
    auto screen = gtkEntry<defaultScreenFn>("gdk_screen_get_default");
    auto addProvider = gtkEntry<addProviderFn>("gtk_style_context_add_provider_for_screen");
    auto setName = gtkEntry<setNameFn>("gtk_widget_set_name");
    void *widget = bar->GetHandle();
    // The order matters: screen is called only after its own pointer was tested, and it returns
    // null when there is no display.
    if (!newProvider || !loadCss || !screen || !addProvider || !setName || !widget || !screen()) return;
    static std::atomic<int> counter{0};
    // Each call takes the next number, so colouring the same bar again renames it, say from
    // skrv-toolbar-1 to skrv-toolbar-2, and the earlier rule no longer matches it.
    const wxString name = wxString::Format("skrv-toolbar-%d", ++counter);
    setName(widget, name.utf8_str());
    // The selector covers the named widget and a toolbar node inside it. Clearing background-image
    // keeps a theme gradient from covering the colour.
    const wxString css = wxString::Format("#%s, #%s toolbar { background-color: %s; background-image: none; }", name,
                                          name, colour.GetAsString(wxC2S_HTML_SYNTAX));
    void *provider = newProvider();
    if (!provider) return;
    if (loadCss(provider, css.utf8_str(), -1, nullptr)) addProvider(screen(), provider, PRIORITY_APPLICATION);
    // The screen keeps its own reference; this one is not needed any more.
    auto unref = gtkEntry<void (*)(void *)>("g_object_unref");
    if (unref) unref(provider);
}

}  // namespace

void setToolbarBackground(wxToolBar *bar, const wxColour &colour) {
    if (!bar || !colour.IsOk()) return;
    bar->SetBackgroundColour(colour);
    styleNative(bar, colour);
    bar->Refresh();
}
