// Machine programs from outside: words without numbers, endless comments,
// huge arcs and non-finite numbers end with a code.
#include "fuzzProject.h"
#include "import/text/gcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    const std::string text = fuzzimport::padded(data, size);
    importElementList list;
    if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
    sniffGCode(text.c_str());
    const gcodeImportParams fresh{0, 0, {}, 1.0};
    importGCodeText(text.c_str(), "fuzz.gcode", list, nullptr, &fresh);
    return 0;
}
