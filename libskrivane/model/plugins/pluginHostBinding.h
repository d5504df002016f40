// The element plug-in host's side of binding: elements are bound to the
// library their kind's list holds under the given name, handed their saved
// parameters, and copies get instances of their own.
#pragma once

#include <wx/string.h>

#include <cstdint>

class drvxExternalIOLib;
class entityBase;
class entityGroup;

// Fills the plug-in entries of the element classes' service table.
void connectPluginHost();
// Clears them again.
void disconnectPluginHost();

// Binds element (kinds 1, 2, 3, 5, 16) to the library name, hands it a copy
// of data as saved parameters and places it (group, sub-element group or
// input of its parent). 9 when the name is empty, the kind has no plug-in
// list or no library matches; a failed instance leaves the element unbound
// with the plug-in's code. Failures are logged; the element itself is kept.
int attachElementPlugin(entityBase *element, entityGroup *group, const wxString &library, uint32_t size,
                        const void *data, bool addToTree, bool withUi, bool recalculate);
// Binds a primary element to a library of "priplugins" and makes its
// instance; the instance's result.
int attachElementPrimaryPlugin(entityBase *element, const wxString &library, bool withUi);
// The plug-in instance of copy, made from source's save data; 1 or the
// failing code (no instance is left behind then).
int clonePluginInstance(entityBase *source, entityBase *copy, bool clearSelection, bool withoutPanel);
