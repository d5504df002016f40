// The element tree in project files: the top-level element chunks of a
// load turned into elements, the fix-ups after a load, and loading a
// project's elements into a group of their own.
#pragma once

#include <cstdint>
#include <vector>

class entityBase;
class entityGroup;
struct engineInitData;
struct projectData;

// One element chunk at the top level of a project file; body points into
// the file's bytes and holds exactly length bytes.
struct elementChunkSpan {
    uint8_t tag[4];
    const uint8_t *body;
    uint32_t length;
};

// Builds the elements of the chunks, in file order, under parent (ground
// shapes under the root group). With restoreUids every element takes the
// uid it was saved with where the file has one that no other element of the
// load took; the uid counter then stays above all of them, and elements
// without a saved uid never share one with those that have it. A damaged
// element is passed over (with its container); the load goes on.
void readElementChunks(const std::vector<elementChunkSpan> &chunks, engineInitData *engine, projectData *data,
                       entityGroup *parent, bool restoreUids);

// False when a group container (at any depth) holds split positions or
// move steps beyond what its chunks hold or a layout can take: the file is
// damaged and the load is refused before anything of it is applied.
bool elementChunkInRange(const uint8_t tag[4], const uint8_t *body, uint32_t length);

// After a load: every input element of a primary element lets that primary
// regenerate with its input (walking groups). 1.
int fixUpLoadedElements(projectData *data, entityBase *element);
