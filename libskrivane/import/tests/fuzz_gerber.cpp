// Gerber files from outside: cut blocks, deep expressions, huge repeats and
// counts, non-finite numbers end with a code, never a crash or a hang.
#include "fuzzProject.h"
#include "import/gerber/gerber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    const std::string text = fuzzimport::padded(data, size);
    importElementList list;
    if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
    sniffGerber(text.c_str());
    importGerberText(text.data(), uint32_t(size), list, nullptr);
    return 0;
}
