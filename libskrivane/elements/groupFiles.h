// The chunk and defaults-file plumbing split and move groups share: a
// parameter chunk is a 16-byte sub-header (version, payload length) and a
// fixed payload; a group container holds the group's own chunk, the
// parameters, the user's children and sub-elements (generated children are
// never saved); a defaults file holds one parameter chunk.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>

class chunkCursor;
class chunkWriter;
class entityGroup;
struct engineInitData;

// 1, or 20 when it was not written whole.
int writeGroupParams(chunkWriter &out, const char *tag, const uint8_t *payload, uint16_t size);
// The payload behind the sub-header (whatever version and length say), or
// null when the body is shorter.
const uint8_t *readGroupParams(chunkCursor &in, uint32_t size);
// The container; nothing for a group without content. The result of the
// group's own chunk.
int writeGroupContainer(entityGroup *group, chunkWriter &out, const char *tag,
                        const std::function<void(chunkWriter &)> &params,
                        const std::function<void(chunkWriter &)> &tail);
// Hands the body of the defaults file's chunk to read when the file holds
// one of tag; a missing or foreign file is ignored.
void loadGroupDefaults(const wxString &fileName, const char *tag, const std::function<void(chunkCursor &)> &read);
// Writes the chunk write makes into the defaults file; a failure (18, 20) is
// shown with the path and returned.
int saveGroupDefaults(const engineInitData *engine, const wxString &fileName,
                      const std::function<int(chunkWriter &)> &write);
// Shows a failed rebuild or save (nothing for 1) when boxes are allowed.
void showGroupFailure(const engineInitData *engine, int code, const wxString &context);
