// Fuzz target for drvx_corr_load_corr65. The first byte picks the format, the
// second how the rest becomes the file: as it is, or repeated to the size the
// format needs, a little short of it or a little beyond it, so that the
// readers' full paths are reached as well as their length checks. Built twice:
// for the binary formats and, with CORR_FUZZ_TEXT, for the text formats and
// the choice by extension.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drvx/drvx_corr.h"

namespace {

struct Format {
    int code;
    size_t fullSize;  // 0: the input is written as it is
    const char *ext;
};

#ifdef CORR_FUZZ_TEXT
const Format kFormats[] = {
    {CORR_FORMAT_XML, 0, ".xml"}, {CORR_FORMAT_TXT, 0, ".txt"}, {CORR_FORMAT_SCOR, 0, ".scor"}, {0, 0, ""}};
// Names for the choice by extension.
const char *kAutoNames[] = {"a.scor", "b.COR", "c.crt", "d.UCF", "e.ctb", "f.ct5",
                            "g.gcd",  "h.SKC", "i.xml", "j.TXT", "k.fcr", "C:\\x.cor\\y.ucf",
                            "none",   "l.Ucf"};
#else
const Format kFormats[] = {
    {CORR_FORMAT_UCF, 25354, ".ucf"}, {CORR_FORMAT_UCF, 16900, ".ucf"},  {CORR_FORMAT_CTB, 16900, ".ctb"},
    {CORR_FORMAT_CTB, 25350, ".ctb"}, {CORR_FORMAT_CT5, 528456, ".ct5"}, {CORR_FORMAT_GCD, 25350, ".gcd"},
    {CORR_FORMAT_SKC, 50712, ".skc"}, {CORR_FORMAT_CRT, 69648, ".crt"},  {CORR_FORMAT_COR, 68119, ".cor"},
    {CORR_FORMAT_COR, 67656, ".cor"}, {CORR_FORMAT_FCR, 65536, ".fcr"},
};
#endif

std::string &folder() {
    static std::string dir;
    if (dir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "drvx-corr-fuzz-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        dir = buf.data();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
    }
    return dir;
}

std::vector<uint8_t> shape(const uint8_t *rest, size_t n, uint8_t mode, size_t fullSize) {
    if (fullSize == 0 || mode % 4 == 0) return std::vector<uint8_t>(rest, rest + n);
    size_t size = fullSize;
    if (mode % 4 == 2) size -= 1 + mode / 4;
    if (mode % 4 == 3) size += mode / 4;
    std::vector<uint8_t> out(size, 0);
    if (n)
        for (size_t k = 0; k < size; ++k) out[k] = rest[k % n];
    return out;
}

bool neutral(const corrTable65 &t) {
    corrTable65 *ref = new corrTable65;
    drvx_corr_set_neutral(ref);
    bool same = true;
    for (int r = 0; r < 65 && same; ++r)
        for (int c = 0; c < 65 && same; ++c)
            same = t.node[r][c].x == ref->node[r][c].x && t.node[r][c].y == ref->node[r][c].y && t.node[r][c].z == 0;
    delete ref;
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const size_t nFormats = sizeof kFormats / sizeof kFormats[0];
    const Format &f = kFormats[data[0] % nFormats];
    std::string name = std::string("in") + f.ext;
#ifdef CORR_FUZZ_TEXT
    if (f.code == 0) name = kAutoNames[data[1] % (sizeof kAutoNames / sizeof kAutoNames[0])];
#endif
    std::vector<uint8_t> file = shape(data + 2, size - 2, data[1], f.fullSize);
    std::string path = folder() + "/" + name;
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    std::unique_ptr<corrTable65> table(new corrTable65);
    int rc = drvx_corr_load_corr65(table.get(), path.c_str(), f.code);
    // A load either gives a table of finite values or leaves it neutral.
    if (rc == RUVO_OK) {
        for (int r = 0; r < 65; ++r)
            for (int c = 0; c < 65; ++c) {
                const corrNode &n = table->node[r][c];
                if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) std::abort();
            }
    } else if (!neutral(*table)) {
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
