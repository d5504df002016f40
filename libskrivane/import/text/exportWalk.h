// What the text exporters share while they walk the design: which elements
// carry geometry to write, and where an element's attached elements hang.
#pragma once

class entityBase;
class entityGroup;

// The element's output geometry, made current when it is stale, when the
// element is one whose points are written: it has points, is neither
// unmarked (0x1) nor flagged 0x2, and is no picture.
bool exportableGeometry(entityBase *element);
// The attached group of a primary or slice element (hatches and other
// additional elements), or null.
entityGroup *attachedGroupOf(entityBase *element);
// The element is a slice or a group that holds one at any depth.
bool containsSlice(const entityBase *element);
