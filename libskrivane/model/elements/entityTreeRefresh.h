// Statistics and invalidation over the element tree.
#pragma once

#include <cstdint>

class entityBase;
class entityGroup;

// Statistics of an element and everything below it.
void updateStatisticsRecursive(entityGroup *root, entityBase *element);
// Points of the group's children (the root's when group is null), groups
// counted through their children, primary elements with their sub-elements.
uint32_t countPointsRecursive(entityGroup *root, entityGroup *group);
// Marks the output of the element's subtree stale (primary, additional and
// post-processing elements; groups only walk their children).
void invalidateOutputRecursive(entityGroup *root, entityBase *element);
// Marks every image element of the subtree stale.
void invalidateImagesRecursive(entityGroup *root, entityBase *element);
// Marks what depends on the element for regeneration; with all, everything
// below it.
void invalidateDependents(entityGroup *group, entityBase *element, bool all);
