// Hostile slice groups in project files: the input is the body of an "ENSL"
// container (parameters, slices with their data words, process steps,
// meshes, cleaners), loaded as the only element of a project. Loading must
// never read beyond the file, and what loaded must save and delete cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"

namespace {

void put32(std::vector<uint8_t> &to, size_t at, uint32_t v) { ruvo_util_put_be32(&to[at], v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static bool hooked = [] {
        ruvoMessageBoxSetTestHook([](const ruvoMessageBoxCall &) { return wxOK; });
        return true;
    }();
    (void)hooked;
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'S', 'K', 'R', 'V', 'E', 'N', 'S', 'L', 0, 0, 0, 0};
    file.insert(file.end(), bytes, bytes + size);
    put32(file, 4, uint32_t(file.size() - 8));
    put32(file, 16, uint32_t(size));

    projectData *p = allocProjectData();
    initProjectData(nullptr, p);
    resetProjectData(p, false, nullptr);
    drvxProject reader(nullptr);
    reader.readProjectFile(file.data(), file.size(), "fuzz", p, p->rootGroup, false, false, false, true, false, true);
    drvxProject writer(nullptr);
    std::vector<uint8_t> out;
    writer.writeProjectFile(p, PROJECT_SAVE_ALL, &out);
    releaseProjectData(p);
    freeProjectData(p);
    return 0;
}
