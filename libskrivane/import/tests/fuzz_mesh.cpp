// Mesh files from outside through one reader (chosen when built): every
// round ends with a code, and whatever it made is dropped again.
#include <string>

#include "fuzzProject.h"
#include "import/mesh/mesh.h"
#include "import/mesh/meshAssimp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    if (size < 1 || size > (1u << 20)) return 0;
    const std::string text = fuzzimport::padded(data + 1, size - 1);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text.data());
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        const importContext ctx = fuzzimport::context();
        meshBuilder b(ctx, list);
        meshImportAnswers a;
        a.importTarget = data[0] & 1 ? MESH_TARGET_GROUND_SHAPE : MESH_TARGET_SLICES;
        a.scaleFactor = 1 + (data[0] >> 4);
        b.beginWith(a);
        b.newElement();
#if defined(MESH_FUZZ_STL)
        if (data[0] & 2)
            parseSTLBinary(b, bytes, size - 1);
        else
            parseSTLText(b, text.c_str());
#elif defined(MESH_FUZZ_OBJ)
        parseOBJ(b, text.c_str());
#elif defined(MESH_FUZZ_OFF)
        parseOFF(b, text.c_str());
#elif defined(MESH_FUZZ_PLY)
        parsePLY(b, bytes, size - 1);
#elif defined(MESH_FUZZ_RWX)
        parseRWX(b, text.c_str());
#elif defined(MESH_FUZZ_3DS)
        parse3DS(b, bytes, size - 1);
#elif defined(MESH_FUZZ_3MF)
        parse3MF(b, text.data(), size - 1);
#elif defined(MESH_FUZZ_ASSIMP)
        if (const aiScene *scene = readAssimpMemory(bytes, size - 1)) {
            parseAssimpScene(b, scene);
            releaseAssimpScene(scene);
        }
#endif
        b.finish(true);
    }
    fuzzimport::trimPens();
    return 0;
}
