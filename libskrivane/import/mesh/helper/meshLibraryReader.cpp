// The mesh library's reader, a program of its own: the engine starts it for
// each file that only the library can read, and it hands the file's
// triangles back in the frames of meshHelperWire.h.
//
//   skrivane_mesh_reader -- FILE
//
// Whatever the library does with a damaged file (a crash, endless growth,
// minutes of work) happens here and ends here: the limits are set before the
// library sees a byte, an allocation beyond them ends the program with 27,
// and the engine takes anything else (a signal, a stream that breaks off)
// as a file the library could not read. The engine checks every frame: this
// program is written as if nobody trusted it, and nobody does.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "import/mesh/meshHelperWire.h"

#if defined(__SANITIZE_ADDRESS__)
#define MESH_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESH_HELPER_SANITIZED 1
#endif
#endif

#ifdef MESH_HELPER_SANITIZED
// The address sanitizer reserves terabytes of address space for its shadow,
// so an address-space cap cannot hold under it: its own resident-memory cap
// stands in (the program then ends with the sanitizer's report).
extern "C" const char *__asan_default_options() { return "hard_rss_limit_mb=2048"; }
#endif

namespace {

// Only the library's check of its own scene: its post-processing steps end
// the process on some hostile files, so polygons are fanned here.
constexpr unsigned LIBRARY_FLAGS = aiProcess_ValidateDataStructure;
// Deeper than any real scene: a file that nests further is refused.
constexpr int MAX_NODE_DEPTH = 256;

// Writes all of it or ends the program: the engine has gone or stopped
// listening, and nobody is left to tell.
void writeAll(const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(MESH_HELPER_FRAME_FD, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        p += n;
        size -= size_t(n);
    }
}

void frame(meshFrameKind kind, const void *payload, uint32_t length) {
    uint8_t head[MESH_FRAME_HEAD_BYTES] = {uint8_t(kind), 0, 0, 0};
    memcpy(head + 4, &length, 4);
    writeAll(head, sizeof head);
    if (length) writeAll(payload, length);
}

uint64_t trianglesSent = 0;

// The last frame. The program ends here at once, without running the
// library's destructors: whatever a damaged file left in them is not worth
// the risk, and the system takes the memory back.
[[noreturn]] void end(uint32_t code) {
    uint8_t payload[MESH_FRAME_END_BYTES];
    memcpy(payload, &code, 4);
    memcpy(payload + 4, &trianglesSent, 8);
    frame(MESH_FRAME_END, payload, sizeof payload);
    _exit(0);
}

// An allocation beyond the address-space cap: a limit reached, not a file
// the library could not read.
void outOfMemory() { end(27); }

void limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (getrlimit(resource, &now) == 0 && now.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, now.rlim_max);
        soft = std::min(soft, hard);
    }
    const rlimit wanted{soft, hard};
    setrlimit(resource, &wanted);
}

// The library's steps as per mille of its reading, sent when they move on.
class progressFrames : public Assimp::ProgressHandler {
  public:
    bool Update(float percentage) override {
        if (!(percentage >= 0)) return true;  // a step it cannot place
        const uint32_t mille = uint32_t(std::min(percentage, 1.0f) * 1000);
        if (mille > sent) {
            sent = mille;
            frame(MESH_FRAME_PROGRESS, &mille, 4);
        }
        return true;
    }

  private:
    uint32_t sent = 0;
};

// Triangles gathered into frames of at most MESH_FRAME_MAX_TRIANGLES.
class triangleFrames {
  public:
    void add(const aiVector3D &a, const aiVector3D &b, const aiVector3D &c) {
        for (const aiVector3D *v : {&a, &b, &c}) {
            values.push_back(v->x);
            values.push_back(v->y);
            values.push_back(v->z);
        }
        if (values.size() == size_t(MESH_FRAME_MAX_TRIANGLES) * 9) flush();
    }
    void flush() {
        if (values.empty()) return;
        frame(MESH_FRAME_TRIANGLES, values.data(), uint32_t(values.size() * sizeof(float)));
        trianglesSent += values.size() / 9;
        values.clear();
    }

  private:
    std::vector<float> values;
};

// Every mesh of the node and its children, placed by the node's transform
// (and its parents'); polygons fanned from their first corner, points and
// lines passed over.
void walk(const aiScene *scene, const aiNode *node, const aiMatrix4x4 &parent, int depth, triangleFrames &out) {
    if (!node) return;
    if (depth > MAX_NODE_DEPTH) {
        out.flush();
        end(27);
    }
    const aiMatrix4x4 m = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        if (!node->mMeshes || node->mMeshes[i] >= scene->mNumMeshes) continue;
        const aiMesh *mesh = scene->mMeshes[node->mMeshes[i]];
        if (!mesh || !mesh->mVertices || !mesh->mFaces) continue;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices < 3 || !face.mIndices) continue;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] < mesh->mNumVertices) continue;
                out.flush();
                end(27);
            }
            const aiVector3D first = m * mesh->mVertices[face.mIndices[0]];
            aiVector3D previous = m * mesh->mVertices[face.mIndices[1]];
            for (unsigned k = 2; k < face.mNumIndices; ++k) {
                const aiVector3D current = m * mesh->mVertices[face.mIndices[k]];
                out.add(first, previous, current);
                previous = current;
            }
        }
    }
    for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i)
        walk(scene, node->mChildren[i], m, depth + 1, out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || strcmp(argv[1], "--") != 0) return 2;
    // Nothing of the engine's but the frame pipe stays open here.
    close_range(MESH_HELPER_FRAME_FD + 1, ~0u, 0);
    // The engine gone, nobody waits for the frames.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_CPU, MESH_HELPER_CPU_SECONDS, MESH_HELPER_CPU_SECONDS + MESH_HELPER_CPU_GRACE_SECONDS);
#ifndef MESH_HELPER_SANITIZED
    limit(RLIMIT_AS, MESH_HELPER_MEMORY_BYTES, MESH_HELPER_MEMORY_BYTES);
#endif
    std::set_new_handler(outOfMemory);

    const uint32_t version = MESH_HELPER_VERSION;
    frame(MESH_FRAME_HELLO, &version, 4);
    Assimp::Importer importer;
    importer.SetProgressHandler(new progressFrames);  // the importer deletes it
    const aiScene *scene = nullptr;
    try {
        scene = importer.ReadFile(argv[2], LIBRARY_FLAGS);
    } catch (...) {
        scene = nullptr;
    }
    if (!scene || !scene->mNumMeshes || !scene->mMeshes) end(25);
    uint64_t faces = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        if (scene->mMeshes[i]) faces += scene->mMeshes[i]->mNumFaces;
    frame(MESH_FRAME_SCENE, &faces, 8);
    triangleFrames out;
    walk(scene, scene->mRootNode, aiMatrix4x4(), 0, out);
    out.flush();
    end(1);
}
