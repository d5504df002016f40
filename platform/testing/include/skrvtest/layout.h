// The rule a window's layout is held to as the user sees it, for the window
// tests and the dialog sweep: every shown control lies inside the visible
// area of its parent, or a scroll bar that is shown reaches it; no label's,
// button's, check box's or choice's text and no number field's value is
// wider than its control; no label touches the left border of its window,
// page or box; no shown item of a tree ends past the tree's width without a
// horizontal scroll bar that reaches it; and a top-level window lies on the
// screen.
#pragma once
#include <string>
#include <vector>

class wxWindow;

namespace skrvtest {

// The faults of window and everything shown inside it, one a line, each
// naming the control (class, label or value, rectangle) and the rule.
std::vector<std::string> layoutFaults(wxWindow *window);

}  // namespace skrvtest
