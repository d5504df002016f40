/*
 * Builds and reads the parameter chunks of a group, wraps a group with its content in a container
 * chunk, and keeps default parameters in a file of the user's configuration directory. What
 * differs between groups comes in as callbacks, which run between the opening and closing of a
 * chunk or on a cursor over loaded bytes. Saving ends in the shared failure report.
 */
#include "elements/groupFiles.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/engine_paths.h"
#include "model/error_text.h"
#include "model/files/projectChunkIO.h"
#include "model/files/safeFile.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

namespace {
constexpr uint32_t SUBHEADER_SIZE = 16;
constexpr uint16_t PARAMS_VERSION = 1;
constexpr size_t LARGEST_DEFAULTS_FILE = 4096;
}  // namespace

// The version goes into bytes 0 and 1 and the size into bytes 4 and 5; the rest stays zero. The
// chunk is closed even after a failed put.
int writeGroupParams(chunkWriter &out, const char *tag, const uint8_t *payload, uint16_t size) {
    const size_t chunk = out.beginChunk(tag);
    uint8_t sub[SUBHEADER_SIZE] = {};
    ruvo_util_put_be16(sub, PARAMS_VERSION);
    ruvo_util_put_be16(sub + 4, size);
    const bool written = out.put(sub, sizeof sub) && out.put(payload, size);
    out.endChunk(chunk);
    return written ? RUVO_OK : RUVO_ERROR_WRITE_FILE;
}

const uint8_t *readGroupParams(chunkCursor &in, uint32_t size) {
    if (!in.take(SUBHEADER_SIZE)) return nullptr;
    return in.take(size);
}

int writeGroupContainer(entityGroup *group, chunkWriter &out, const char *tag,
                        const std::function<void(chunkWriter &)> &params,
                        const std::function<void(chunkWriter &)> &tail) {
    bool anyContent = false;
    // A child with the group's own uid is a generated one and doesn't count as content.
    for (entityBase *child : group->children)
        if (child->uid != group->uid) anyContent = true;
    if (!anyContent) return RUVO_OK;
    const size_t container = out.beginChunk(tag);
    // The qualified call bypasses virtual dispatch; an override that calls this function would
    // otherwise recurse.
    const int result = group->entityBase::writeChunk(out, "DATA");
    params(out);
    for (entityBase *child : group->children)
        if (child->uid != group->uid) child->writeChunk(out, nullptr);
    group->writeSubElements(out);
    if (tail) tail(out);
    out.endChunk(container);
    return result;
}

void loadGroupDefaults(const wxString &fileName, const char *tag, const std::function<void(chunkCursor &)> &read) {
    FILE *f = std::fopen(joinPath(userConfigDir(), fileName).utf8_str(), "rb");
    if (!f) return;
    std::vector<uint8_t> file(LARGEST_DEFAULTS_FILE);
    const size_t got = std::fread(file.data(), 1, file.size(), f);
    std::fclose(f);
    // Bytes 4 to 7 aren't checked: the body's length follows from what was read, so 100 bytes give
    // a body of 92.
    if (got < 8 || std::memcmp(file.data(), tag, 4) != 0) return;
    chunkCursor in(file.data() + 8, got - 8);
    // The buffer dies on return, so read must copy what it keeps.
    read(in);
}

int saveGroupDefaults(const engineInitData *engine, const wxString &fileName,
                      const std::function<int(chunkWriter &)> &write) {
    std::vector<uint8_t> file;
    chunkWriter out(&file);
    int rc = write(out);
    if (rc == RUVO_OK && !out.ok()) rc = RUVO_ERROR_WRITE_FILE;
    const wxString path = joinPath(userConfigDir(), fileName);
    // The file is replaced only after the chunk was built whole in memory.
    if (rc == RUVO_OK) rc = replaceFileContents(path, file.data(), file.size(), 0600);
    showGroupFailure(engine, rc, path);
    return rc;
}

void showGroupFailure(const engineInitData *engine, int code, const wxString &context) {
    if (code == RUVO_OK) return;
    // Logged first, so a failure leaves a trace even with boxes disabled.
    writeLog(5, "Split or move group: %d %s", code, static_cast<const char *>(context.utf8_str()));
    if (!isMessageBoxEnabled(engine)) return;
    wxWindow *parent = entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr;
    showErrorBox(code, nullptr, nullptr, parent, context);
}
