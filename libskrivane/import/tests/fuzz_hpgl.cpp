// Plotter text from outside: every command cut, repeated or garbled ends
// with a code, never a crash, a hang or an endless circle.
#include <cctype>

#include "fuzzProject.h"
#include "import/text/hpgl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    std::string text = fuzzimport::padded(data, size);
    for (char &c : text) c = char(tolower(static_cast<unsigned char>(c)));
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        sniffHPGL(text.c_str());
        const int code = importHPGL(fuzzimport::context(), "fuzz.plt", text.c_str(), list, nullptr);
        if (code == RUVO_OK && list.size() == 0) __builtin_trap();
    }
    fuzzimport::trimPens();
    return 0;
}
