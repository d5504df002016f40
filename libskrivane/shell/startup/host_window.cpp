#include "shell/startup/host_window.h"

#include <dlfcn.h>
#include <wx/defs.h>
#include <wx/nativewin.h>

namespace {
// GTK is in the process through wxWidgets; its two entries are looked up
// rather than linked, so the engine needs no GTK development files.
typedef void (*realizeFn)(GtkWidget *);
typedef GdkWindow *(*getWindowFn)(GtkWidget *);
}  // namespace

wxWindow *adoptHostContainer(void *gtkWidget) {
    if (!gtkWidget) return nullptr;
    auto realize = reinterpret_cast<realizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
    auto getWindow = reinterpret_cast<getWindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    if (!realize || !getWindow) return nullptr;
    GtkWidget *widget = static_cast<GtkWidget *>(gtkWidget);
    realize(widget);
    GdkWindow *native = getWindow(widget);
    if (!native) return nullptr;
    auto *container = new wxNativeContainerWindow(native);
    if (!container->GetHandle()) {
        delete container;
        return nullptr;
    }
    return container;
}
