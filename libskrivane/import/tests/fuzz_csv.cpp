// Table rows from outside in every format: rows are taken or skipped,
// numbers out of range end with a code. Each input is a whole file; the
// separator is the first of the usual ones it holds, and the dialog's other
// answers come from a hash of its bytes.
#include <cstring>

#include "fuzzProject.h"
#include "import/text/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    if (size < 1) return 0;
    const uint64_t options = fuzzimport::optionsOf(data, size);
    importOptionsRecord &o = importOptions();
    o.csvFormat = int(options % 6);
    o.csvSeparator = ';';
    for (const char *p = reinterpret_cast<const char *>(data); p < reinterpret_cast<const char *>(data) + size; ++p)
        if (strchr(";,\t :", *p) && *p) {
            o.csvSeparator = *p;
            break;
        }
    o.csvSwapXY = (options >> 8) & 1;
    o.csvCustomDot = (options >> 9) & 1;
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        const std::string text = fuzzimport::padded(data, size);
        importCSVText(fuzzimport::context(), text.data(), size, list);
    }
    fuzzimport::trimPens();
    return 0;
}
