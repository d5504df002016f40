// Readers whose buffers cannot be had: a program of its own, because it
// replaces the array allocation of the whole process to make large requests
// fail on demand.
#include <cstdlib>
#include <new>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

// Array requests of at least this many bytes fail while it is not 0.
size_t failFrom = 0;

void *arrayAlloc(std::size_t n) {
    if (failFrom && n >= failFrom) return nullptr;
    return std::malloc(n ? n : 1);
}

}  // namespace

void *operator new[](std::size_t n) {
    if (void *p = arrayAlloc(n)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return arrayAlloc(n); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

TEST(CorrLoadNoMemory, ReadersWithoutTheirBufferLeaveTheTableNeutral) {
    TempDir dir;
    const std::string scor = "[LMCorrectData]\nXSize=15\nYSize=15\nX-0-0=1\n";
    struct Case {
        const char *name;
        int format;
        Bytes file;
        size_t failFrom;  // above every small buffer, at most the reader's own
    } cases[] = {
        {"ct5", CORR_FORMAT_CT5, Bytes(600000, 0), 500000},
        {"fcr", CORR_FORMAT_FCR, Bytes(65536, 0), 60000},
        {"skc", CORR_FORMAT_SKC, Bytes(50712, 0), 50000},
        {"xml", CORR_FORMAT_XML, Bytes(70000, ' '), 60000},
        {"scor", CORR_FORMAT_SCOR, Bytes(scor.begin(), scor.end()), 225 * sizeof(drvx_point)},
    };
    auto t = newTable();
    for (Case &cs : cases) {
        std::string path = dir.file("nomem.bin");
        writeFile(path, cs.file);
        fillNoise(*t);
        failFrom = cs.failFrom;
        int rc = drvx_corr_load_corr65(t.get(), path.c_str(), cs.format);
        failFrom = 0;
        EXPECT_EQ(rc, RUVO_ERROR_NO_MEMORY) << cs.name;
        EXPECT_TRUE(isNeutral(*t)) << cs.name;
        // The same file loads once memory is there again.
        EXPECT_NE(drvx_corr_load_corr65(t.get(), path.c_str(), cs.format), RUVO_ERROR_NO_MEMORY) << cs.name;
    }
}
