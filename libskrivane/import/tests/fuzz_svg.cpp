// Drawings from outside: the XML, the walker, the path data and transform
// scanners. Every input ends with a code, never a crash, a hang or a write
// outside a buffer. An input with markup is a whole drawing, imported as
// the dispatcher would (colour separation or the flat form of a stored
// block, chosen by a hash of its bytes); one without is an attribute value
// fed to every scanner.
#include <memory>

#include "fuzzProject.h"
#include "import/svg/svg.h"
#include "model/elements/entityBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    fuzzimport::quietOutput quiet;
    const uint64_t options = fuzzimport::optionsOf(data, size);
    const std::string text = fuzzimport::padded(data, size);
    const bool separate = options & 0x10;
    if (!memchr(data, '<', size)) {
        entityBase holder(nullptr, nullptr, nullptr);
        svgRunningParams() = {2.0, 100, 0, 0, uint8_t(separate ? 1 : 0), 0, 1.0};
        uint32_t capacity = 0;
        svgPathState state;
        importPointBudget budget;
        parseSVGPathData(&holder, text.c_str(), state, 0, 0, nullptr, &capacity, (options & 0x20) != 0, budget);
        svgAffine t;
        parseSVGTransform(text.c_str(), &t);
        parseSVGColour(text.c_str());
        std::vector<svgClassRule> rules;
        parseSVGStyleSheet(text.c_str(), rules);
    } else {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        svgImportParams flat{1.0, 100, 0, 0, uint8_t(separate ? 1 : 0), 0, 1.0};
        const int code = importSVGText(fuzzimport::context(), "fuzz.svg", text.data(), size, list,
                                       options & 1 ? &flat : nullptr, sizeof flat, false, wxString());
        if (code == RUVO_OK && list.size() == 0) __builtin_trap();
    }
    fuzzimport::trimPens();
    return 0;
}
