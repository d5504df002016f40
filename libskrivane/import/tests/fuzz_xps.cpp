// XPS packages from outside: the zip archive (sizes that lie, entries cut
// short) and the page and dictionaries inside it. The bytes are handed over
// as a file in memory.
#include <sys/mman.h>

#include "fuzzProject.h"
#include "import/svg/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzimport::quietOutput quiet;
    static const int fd = memfd_create("fuzz.xps", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const wxString path = wxString::Format("/proc/self/fd/%d", fd);
    {
        importElementList list;
        if (!appendPenElement(list, -1, fuzzimport::project(), nullptr)) return 0;
        const int code = importXPS(fuzzimport::context(), path, list, nullptr, 0);
        if (code == RUVO_OK && list.size() == 0) __builtin_trap();
    }
    fuzzimport::trimPens();
    return 0;
}
