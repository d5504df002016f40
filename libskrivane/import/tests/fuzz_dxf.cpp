// Drawing-exchange files from outside, ASCII and binary: truncated groups,
// self-inserting blocks, huge arrays and counts, non-finite numbers end with
// a code and load nothing; the stream alone never reads past its data; a
// document that reads, written out, reads again and writes the same text.
#include "fuzzProject.h"
#include "import/dxf/dxf.h"
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfOutput.h"
#include "import/dxf/dxfStream.h"
#include "model/elements/entityBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    // The stream on its own, exactly the given bytes (no padding to lean on).
    {
        dxfInputStream stream(data, size);
        int code;
        dxfValue value;
        for (int n = 0; n < 100000 && stream.readGroupCode(&code); ++n)
            if (!stream.readValue(code, &value)) break;
    }
    {
        dxfInputStream stream(data, size);
        dxfDocument doc;
        int code;
        if (doc.read(stream, &code)) {
            std::string text;
            if (writeDXF(doc, &text) != RUVO_OK) __builtin_trap();
            dxfInputStream again(reinterpret_cast<const uint8_t *>(text.data()), text.size());
            dxfDocument back;
            std::string second;
            if (!back.read(again, &code) || writeDXF(back, &second) != RUVO_OK || second != text) __builtin_trap();
        }
    }
    const std::string bytes = fuzzimport::padded(data, size);
    sniffDXF(bytes.c_str());
    importElementList list;
    if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
    const dxfImportParams params{24, 0, uint8_t(size & 1), 0, 0};
    const int code = importDXFData(fuzzimport::context(), data, size, "fuzz.dxf", list, &params);
    if (code != RUVO_OK && (list.size() != 1 || list.first()->pointCount != 0)) __builtin_trap();
    return 0;
}
