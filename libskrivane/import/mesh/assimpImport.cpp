// The last try for a mesh file: the mesh library reads it, and every mesh of
// its scene is laid down where its node (and the nodes above) place it.
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/meshAssimp.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

// Only the library's check of its own scene: its post-processing steps end
// the process on some hostile files (assertions that cannot be caught), so
// polygons are fanned here instead of triangulated there.
constexpr unsigned ASSIMP_FLAGS = aiProcess_ValidateDataStructure;
// Deeper than any real scene: a file that nests further is refused.
constexpr int ASSIMP_MAX_DEPTH = 256;
// The bytes a header with counts is looked for in.
constexpr uint64_t MESH_LIBRARY_HEAD_BYTES = 64 * 1024;
// The library's own reading takes about as long as laying its scene down.
constexpr double LIBRARY_SHARE = 0.5;

// The library reads a file on its own and tells of its steps only now and
// then (a large file may take seconds between two). While the user can
// stop the import it reads in a thread of its own: the import's thread
// waits beside it, keeping the progress window painted and its Cancel
// taken, and hears of each step in turn (the library waits for the
// answer). Once the user stopped the import the library hears false at
// its next step (it ends its reading where it listens, some readers only
// at the end of the file), and the window says at once that the import
// stops; nothing of the file is laid down.
class libraryRun : public Assimp::ProgressHandler {
  public:
    // Called in the library's thread.
    bool Update(float percentage) override {
        std::unique_lock<std::mutex> lock(mutex);
        if (stop) return false;
        // Steps it cannot place (-1) leave the share where it stood; it
        // never goes back.
        if (percentage > reached) reached = std::min(percentage, 1.0f);
        pending = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !pending; });
        return !stop;
    }

    // Reads path in a thread of the library's own; the scene, or null.
    const aiScene *read(Assimp::Importer &importer, const wxString &path, const importContext &ctx) {
        const aiScene *scene = nullptr;
        const std::string file(path.utf8_str());
        std::thread reader([&] {
            const aiScene *made = nullptr;
            try {
                made = importer.ReadFile(file, ASSIMP_FLAGS);
            } catch (...) {
                made = nullptr;
            }
            std::lock_guard<std::mutex> lock(mutex);
            scene = made;
            finished = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished || pending) {
            changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return pending || finished; });
            if (pending) {
                const float share = reached;
                lock.unlock();
                const bool goesOn = importPassGoesOn(ctx, 0, LIBRARY_SHARE, uint64_t(share * 1000), 1000);
                lock.lock();
                if (!goesOn) stop = true;
                pending = false;
                changed.notify_all();
            } else if (!finished) {
                lock.unlock();
                const bool goesOn = ctx.progress->waiting();
                lock.lock();
                if (!goesOn) stop = true;
            }
        }
        lock.unlock();
        reader.join();
        return scene;
    }
    bool stopped() const { return stop; }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    float reached = 0;
    bool pending = false, finished = false, stop = false;
};

// The faces laid down so far, of all the scene's meshes (a mesh placed by
// two nodes counts twice: the share stops at the end).
struct faceCount {
    uint64_t walked = 0, total = 0;
};

void walk(meshBuilder &b, const aiScene *scene, const aiNode *node, const aiMatrix4x4 &parent, int depth,
          faceCount &faces) {
    if (!node || b.status() != RUVO_OK) return;
    if (depth > ASSIMP_MAX_DEPTH) {
        b.fail(RUVO_ERROR_OUT_OF_RANGE);
        return;
    }
    const aiMatrix4x4 m = parent * node->mTransformation;
    const double s = b.scale();
    for (unsigned i = 0; i < node->mNumMeshes && b.status() == RUVO_OK; ++i) {
        if (node->mMeshes[i] >= scene->mNumMeshes) continue;
        const aiMesh *mesh = scene->mMeshes[node->mMeshes[i]];
        if (!mesh || !mesh->mVertices) continue;
        for (unsigned f = 0; f < mesh->mNumFaces && b.status() == RUVO_OK; ++f) {
            if (++faces.walked % IMPORT_REPORT_EVERY == 0 && !b.passGoesOn(LIBRARY_SHARE, 1, faces.walked, faces.total))
                return;
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices < 3 || !face.mIndices) continue;
            auto corner = [&](unsigned k, drvx_vector3d *c) {
                const unsigned idx = face.mIndices[k];
                if (idx >= mesh->mNumVertices) return false;
                const aiVector3D v = m * mesh->mVertices[idx];
                *c = drvx_vector3d{double(v.x) * s, double(v.y) * s, double(v.z) * s};
                return true;
            };
            drvx_vector3d first, previous, current;
            if (!corner(0, &first) || !corner(1, &previous)) {
                b.fail(RUVO_ERROR_OUT_OF_RANGE);
                return;
            }
            for (unsigned k = 2; k < face.mNumIndices && b.status() == RUVO_OK; ++k) {
                if (!corner(k, &current)) {
                    b.fail(RUVO_ERROR_OUT_OF_RANGE);
                    return;
                }
                b.triangleAt(first, previous, current);
                previous = current;
            }
        }
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) walk(b, scene, node->mChildren[i], m, depth + 1, faces);
}

// The library's OpenGEX reader ends the process (a segmentation fault) on a
// mesh named through an object reference, which every such file uses. The
// library hands a file to that reader when one of these words stands in its
// first 200 bytes (any case) or its name ends in .ogex, so such a file is
// refused before the library sees it.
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
// them for the texts that declare counts anywhere.
int checkFileCounts(const wxString &path) {
    FILE *file = openImportFile(path);
    if (!file) return RUVO_ERROR_READ_FILE;
    uint64_t length = 0;
    int code = RUVO_OK;
    if (importFileLength(file, &length, &code)) {
        std::vector<uint8_t> head(size_t(std::min<uint64_t>(length, MESH_LIBRARY_HEAD_BYTES)));
        bool read = fread(head.data(), 1, head.size(), file) == head.size();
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

int parseAssimpScene(meshBuilder &b, const aiScene *scene) {
    if (!scene || !scene->mNumMeshes) return b.fail(RUVO_ERROR_UNKNOWN_FORMAT), b.status();
    faceCount faces;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        if (scene->mMeshes && scene->mMeshes[i]) faces.total += scene->mMeshes[i]->mNumFaces;
    walk(b, scene, scene->mRootNode, aiMatrix4x4(), 0, faces);
    return b.status();
}

const aiScene *readAssimpMemory(const uint8_t *data, size_t size) {
    // The library ends the process on an empty buffer.
    if (!data || size == 0 || size > 0x7fffffff) return nullptr;
    if (checkMeshLibraryCounts(data, size, size) != RUVO_OK) return nullptr;
    if (goesToOpenGexReader(data, size, wxString())) return nullptr;
    return aiImportFileFromMemory(reinterpret_cast<const char *>(data), unsigned(size), ASSIMP_FLAGS, "");
}
void releaseAssimpScene(const aiScene *scene) {
    if (scene) aiReleaseImport(scene);
}

int importAssimp(importRequest &request, importElementList &list) {
    // The library ends the process on an empty file.
    const bool empty = request.size <= IMPORT_TEXT_PADDING;
    releaseImportText(request);
    if (empty) return RUVO_ERROR_UNKNOWN_FORMAT;
    const int counts = checkFileCounts(request.path);
    if (counts != RUVO_OK) return counts;
    // The scene lives as long as the importer; the importer owns the
    // progress handler from here on and deletes it.
    Assimp::Importer importer;
    const aiScene *scene = nullptr;
    if (request.ctx.progress) {
        auto *run = new libraryRun;
        importer.SetProgressHandler(run);
        scene = run->read(importer, request.path, request.ctx);
        // A stop answers 26, whatever the library made of the file.
        if (run->stopped() || request.ctx.progress->stopped()) return RUVO_ERROR_STOPPED;
    } else {
        scene = importer.ReadFile(request.path.utf8_str(), ASSIMP_FLAGS);
    }
    if (!scene || !scene->mNumMeshes) return RUVO_ERROR_UNKNOWN_FORMAT;
    meshBuilder b(request.ctx, list);
    if (b.begin(translate("3D Import Parameters")) == RUVO_OK && b.newElement() == RUVO_OK) parseAssimpScene(b, scene);
    return b.finish();
}
