// The host-window start mode on GTK: the host hands over a container widget
// (GtkWidget*) with "InitSetHWND"; the engine's frame lives inside it.
#pragma once

class wxWindow;

// A top-level wxWidgets window adopting the host's GTK container (realised
// first when needed), or null when the widget has no native window. The
// caller deletes it; the host's widget is left alone.
wxWindow *adoptHostContainer(void *gtkWidget);
