// Layer files from outside, text and binary: records cut short, counts
// beyond the data and unknown commands end with a code and load nothing.
#include "fuzzProject.h"
#include "import/text/cli.h"
#include "model/elements/entityBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    const std::string bytes = fuzzimport::padded(data, size);
    importElementList list;
    if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
    sniffCLI(bytes.c_str());
    const int code = importCLIData(fuzzimport::context(), reinterpret_cast<const uint8_t *>(bytes.data()), size, list);
    if (code != RUVO_OK && (list.size() != 1 || list.first()->type != ENTITY_TYPE_PRIMARY)) __builtin_trap();
    return 0;
}
