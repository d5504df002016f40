// The cursor with which every part of the engine walks a group's children.
#pragma once

#include <cstddef>

// Zero it and pass first = true on the first call of entityGroup::getChild.
// The position is absolute: a walk must not insert or remove children of
// the group it walks.
struct childIterator {
    const void *list;
    void *spare;
    size_t position;
};
