// Settings descriptions from device plug-ins: any text ends with a code and
// at most a kept "dialogue", never a crash, a hang or a read past the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "import/svg/svgXml.h"
#include "marking/ui/configDialog/XMLDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The plug-in hands a NUL-ended text.
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::unique_ptr<svgXmlNode> document;
    const svgXmlNode *dialogue = nullptr;
    const int code = readConfigDescription(text.c_str(), &document, &dialogue);
    if ((code == 1) != (dialogue != nullptr)) __builtin_trap();
    if (dialogue)
        for (const auto &page : dialogue->children)
            for (const auto &param : page->children) (void)param->attribute("type");
    return 0;
}
