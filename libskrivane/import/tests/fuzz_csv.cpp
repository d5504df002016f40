// Table rows from outside in every format and separator: rows are taken or
// skipped, numbers out of range end with a code.
#include "fuzzProject.h"
#include "import/text/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    if (size < 1) return 0;
    static const char separators[] = {'\t', ',', ';', ':', ' '};
    importOptionsRecord &o = importOptions();
    o.csvFormat = data[0] % 6;
    o.csvSeparator = separators[(data[0] / 6) % 5];
    o.csvSwapXY = (data[0] / 30) & 1;
    o.csvCustomDot = (data[0] / 60) & 1;
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        const std::string text = fuzzimport::padded(data + 1, size - 1);
        importCSVText(fuzzimport::context(), text.data(), size - 1, list);
    }
    fuzzimport::trimPens();
    return 0;
}
