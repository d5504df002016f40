// Mesh files from outside through one reader (chosen when built): every
// round ends with a code, and whatever it made is dropped again. Each input
// is a whole file as the importer gets it (text readers see it lower-cased
// where the dispatcher lower-cases it); the answers of the parameter dialog
// come from a hash of the bytes.
//
// The mesh library runs only in its helper program, so its target sends each
// input there as a file, as an import does: whatever the library does with
// it ends in the helper, and this process reads the triangles back through
// the engine's checks. The same bytes are then read as if a helper that lies
// had written them, which is what the engine's side must survive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzProject.h"
#include "import/mesh/mesh.h"
#include "import/mesh/meshAssimp.h"

// Real mesh files run to many megabytes; larger ones only slow the rounds.
constexpr size_t MESH_FUZZ_MAX_BYTES = size_t(64) << 20;

#if defined(MESH_FUZZ_ASSIMP)
namespace {

// The round's input as a file of this process's own (a run in fork mode has
// one per worker), removed when the process ends.
struct scratchFile {
    scratchFile() {
        const char *dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/skrivane_mesh_fuzz_" + std::to_string(getpid());
    }
    ~scratchFile() { remove(path.c_str()); }
    bool write(const uint8_t *data, size_t size) const {
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool whole = fwrite(data, 1, size, f) == size;
        return fclose(f) == 0 && whole;
    }
    std::string path;
};

void libraryRound(const uint8_t *data, size_t size, const meshImportAnswers &answers) {
    static const scratchFile scratch;
    if (!scratch.write(data, size)) return;
    const importContext ctx = fuzzimport::context();
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return;
        meshBuilder b(ctx, list);
        const int code = readMeshLibraryFile(b, ctx, wxString::FromUTF8(scratch.path.c_str()), &answers, wxString());
        if (code != RUVO_OK) b.fail(code);
        b.finish(true);
    }
    const int fd = open(scratch.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    {
        importElementList list;
        if (appendPenElement(list, -1, fuzzimport::project(), nullptr)) {
            meshBuilder b(ctx, list);
            b.beginWith(answers);
            b.newElement();
            meshHandBack frames(fd, ctx);
            int code = frames.scene();
            if (code == RUVO_OK) code = frames.triangles(b);
            if (code != RUVO_OK) b.fail(code);
            b.finish(true);
        }
    }
    close(fd);
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    if (size < 1 || size > MESH_FUZZ_MAX_BYTES) return 0;
    const uint64_t options = fuzzimport::optionsOf(data, size);
    const std::string raw = fuzzimport::padded(data, size);
    std::string lower = raw;
    lowerAscii(&lower[0]);
    [[maybe_unused]] const uint8_t *bytes = reinterpret_cast<const uint8_t *>(raw.data());
#if defined(MESH_FUZZ_ASSIMP)
    meshImportAnswers answers;
    answers.importTarget = options & 1 ? MESH_TARGET_GROUND_SHAPE : MESH_TARGET_SLICES;
    answers.scaleFactor = 1 + ((options >> 4) & 15);
    libraryRound(data, size, answers);
#else
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        const importContext ctx = fuzzimport::context();
        meshBuilder b(ctx, list);
        meshImportAnswers a;
        a.importTarget = options & 1 ? MESH_TARGET_GROUND_SHAPE : MESH_TARGET_SLICES;
        a.scaleFactor = 1 + ((options >> 4) & 15);
        b.beginWith(a);
        b.newElement();
#if defined(MESH_FUZZ_STL)
        // The importer's own choice between the two forms.
        if (sniffSTL(lower.c_str()) == RUVO_OK && strstr(lower.c_str(), "facet"))
            parseSTLText(b, lower.c_str());
        else
            parseSTLBinary(b, bytes, size);
#elif defined(MESH_FUZZ_OBJ)
        parseOBJ(b, lower.c_str());
#elif defined(MESH_FUZZ_OFF)
        parseOFF(b, raw.c_str());
#elif defined(MESH_FUZZ_PLY)
        parsePLY(b, bytes, size);
#elif defined(MESH_FUZZ_RWX)
        parseRWX(b, lower.c_str());
#elif defined(MESH_FUZZ_3DS)
        parse3DS(b, bytes, size);
#elif defined(MESH_FUZZ_3MF)
        parse3MF(b, raw.data(), size);
#endif
        b.finish(true);
    }
#endif
    fuzzimport::trimPens();
    return 0;
}
