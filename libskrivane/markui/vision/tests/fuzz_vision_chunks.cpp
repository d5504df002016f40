// Hostile "FIDD" and "CCDT" chunk bodies and ".fidd" files: the first byte
// picks the reader, the rest is its input. A reader must never read past the
// body, and what it builds must write back and be released cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "marking/vision/cameraCalibData.h"
#include "marking/vision/fiducialDef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1) return 0;
    // The body in a block of its own size, so that a read past it is seen.
    const std::vector<uint8_t> body(bytes + 1, bytes + size);
    std::vector<uint8_t> out;
    switch (bytes[0] % 3) {
    case 0: {
        fiducialDef def;
        if (def.readChunk(body.data(), body.size()) >= 0) def.writeChunk(&out);
        break;
    }
    case 1: {
        cameraCalibData calib;
        if (calib.readChunk(body.data(), body.size()) >= 0) calib.writeChunk(&out);
        calib.isSet();
        break;
    }
    default: {
        static const std::string path = "/tmp/skrv_fidd_fuzz_" + std::to_string(getpid()) + ".fidd";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        if (!body.empty()) std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        fiducialDef def;
        if (def.loadFile(wxString::FromUTF8(path.c_str())) == 1) def.writeChunk(&out);
        std::remove(path.c_str());
        break;
    }
    }
    return 0;
}
