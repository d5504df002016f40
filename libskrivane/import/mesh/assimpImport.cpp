// The last try for a mesh file: the mesh library reads it in its helper
// program, and every mesh of its scene comes back as triangles placed where
// its node (and the nodes above) place it.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/meshAssimp.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

// The bytes a header with counts is looked for in.
constexpr uint64_t MESH_LIBRARY_HEAD_BYTES = 64 * 1024;

// The library's OpenGEX reader crashes (a segmentation fault) on a mesh
// named through an object reference, which every such file uses. The
// library hands a file to that reader when one of these words stands in its
// first 200 bytes (any case) or its name ends in .ogex: such a file is
// refused at once rather than sent to a helper that is bound to crash.
bool goesToOpenGexReader(const uint8_t *head, size_t size, const wxString &path) {
    if (path.Lower().EndsWith(".ogex")) return true;
    const std::string text(reinterpret_cast<const char *>(head), std::min<size_t>(size, 200));
    static const char *const words[] = {"metric", "geometrynode", "vertexarray", "geometryobject", "indexarray"};
    for (const char *w : words)
        for (size_t at = 0; at + std::strlen(w) <= text.size(); ++at)
            if (strncasecmp(text.data() + at, w, std::strlen(w)) == 0) return true;
    return false;
}

// The counts the file declares, checked on its first bytes, or on all of
// them for the texts that declare counts anywhere: a refusal here costs no
// helper.
int checkFileCounts(const wxString &path) {
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_READ_FILE;
    uint64_t length = 0;
    int code = RUVO_OK;
    if (importFileLength(file, &length, &code)) {
        std::vector<uint8_t> head(size_t(std::min<uint64_t>(length, MESH_LIBRARY_HEAD_BYTES)));
        bool read = fread(head.data(), 1, head.size(), file) == head.size();
        if (read && length == 0) {
            // The library gives up on an empty file.
            fclose(file);
            return RUVO_ERROR_UNKNOWN_FORMAT;
        }
        if (read && goesToOpenGexReader(head.data(), head.size(), path)) {
            fclose(file);
            return RUVO_ERROR_UNKNOWN_FORMAT;
        }
        if (read && length > head.size() && meshLibraryCountsNeedWholeFile(head.data(), head.size())) {
            const size_t first = head.size();
            head.resize(size_t(length));
            read = fread(head.data() + first, 1, head.size() - first, file) == head.size() - first;
        }
        code = read ? checkMeshLibraryCounts(head.data(), head.size(), length) : RUVO_ERROR_READ_FILE;
    }
    fclose(file);
    return code;
}

}  // namespace

int readMeshLibraryFile(meshBuilder &b, const importContext &ctx, const wxString &path,
                        const meshImportAnswers *answers, const wxString &title) {
    const int counts = checkFileCounts(path);
    if (counts != RUVO_OK) return counts;
    meshHelperProcess helper;
    const int started = helper.start(path);
    if (started != RUVO_OK) return started;
    meshHandBack frames(helper.frames(), ctx);
    int code = frames.scene();
    // The parameters are asked only of a file the library could read.
    if (code == RUVO_OK) {
        if ((answers ? b.beginWith(*answers) : b.begin(title)) != RUVO_OK || b.newElement() != RUVO_OK)
            code = b.status();
        else
            code = frames.triangles(b);
    }
    return helper.outcome(code);
}

int importAssimp(importRequest &request, importElementList &list) {
    releaseImportText(request);
    meshBuilder b(request.ctx, list);
    const int code = readMeshLibraryFile(b, request.ctx, request.path, nullptr, translate("3D Import Parameters"));
    if (code != RUVO_OK) b.fail(code);
    return b.finish();
}
