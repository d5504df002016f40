// Mesh files from outside through one reader (chosen when built): every
// round ends with a code, and whatever it made is dropped again. Each input
// is a whole file as the importer gets it (text readers see it lower-cased
// where the dispatcher lower-cases it); the answers of the parameter dialog
// come from a hash of the bytes.
#include <cstring>
#include <string>

#include "fuzzProject.h"
#include "import/mesh/mesh.h"
#include "import/mesh/meshAssimp.h"

// Real mesh files run to many megabytes; larger ones only slow the rounds.
constexpr size_t MESH_FUZZ_MAX_BYTES = size_t(64) << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    if (size < 1 || size > MESH_FUZZ_MAX_BYTES) return 0;
    const uint64_t options = fuzzimport::optionsOf(data, size);
    const std::string raw = fuzzimport::padded(data, size);
    std::string lower = raw;
    lowerAscii(&lower[0]);
    [[maybe_unused]] const uint8_t *bytes = reinterpret_cast<const uint8_t *>(raw.data());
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
#elif defined(MESH_FUZZ_ASSIMP)
        if (const aiScene *scene = readAssimpMemory(bytes, size)) {
            parseAssimpScene(b, scene);
            releaseAssimpScene(scene);
        }
#endif
        b.finish(true);
    }
    fuzzimport::trimPens();
    return 0;
}
