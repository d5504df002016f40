// Shows a pen newly appended to list 0 (its index, name and colour) in the
// pen choosers on screen. The pen chooser installs it when the library
// loads; without windows it stays empty.
#pragma once

#include <cstdint>
#include <functional>

class wxString;

using penAddedView = std::function<void(unsigned int index, const wxString &name, uint32_t colour)>;
penAddedView &penAddedToViews();
