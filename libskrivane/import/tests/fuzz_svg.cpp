// Drawings from outside: the XML, the walker, the path data and transform
// scanners. Every input ends with a code, never a crash, a hang or a
// write outside a buffer. The first byte picks what is fed.
#include <memory>

#include "fuzzProject.h"
#include "import/svg/svg.h"
#include "model/elements/entityBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    fuzzimport::quietOutput quiet;
    const uint8_t mode = data[0];
    const std::string text = fuzzimport::padded(data + 1, size - 1);
    if (mode % 4 == 0) {
        entityBase holder(nullptr, nullptr, nullptr);
        svgRunningParams() = {2.0, 100, 0, 0, uint8_t(mode & 0x10 ? 1 : 0), 0, 1.0};
        uint32_t capacity = 0;
        svgPathState state;
        parseSVGPathData(&holder, text.c_str(), state, 0, 0, nullptr, &capacity, (mode & 0x20) != 0);
    } else if (mode % 4 == 1) {
        svgAffine t;
        parseSVGTransform(text.c_str(), &t);
        parseSVGColour(text.c_str());
        std::vector<svgClassRule> rules;
        parseSVGStyleSheet(text.c_str(), rules);
    } else {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        // Colour separation and groups (silent), or the flat form of a stored block.
        svgImportParams flat{1.0, 100, 0, 0, uint8_t(mode & 0x10 ? 1 : 0), 0, 1.0};
        const int code = importSVGText(fuzzimport::context(), "fuzz.svg", text.data(), size - 1, list,
                                       mode % 4 == 3 ? &flat : nullptr, sizeof flat, false, wxString());
        if (code == RUVO_OK && list.size() == 0) __builtin_trap();
    }
    fuzzimport::trimPens();
    return 0;
}
