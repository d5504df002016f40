// The project the import fuzz targets read into: made once, its pen lists
// brought back to two pens after every round so that rounds stay alike.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "import/importHelpers.h"
#include "model/elements/entityServices.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"

namespace fuzzimport {

inline projectData *project() {
    static projectData *p = [] {
        entityHost = entityHostServices{};
        projectData *data = allocProjectData();
        initProjectData(nullptr, data);
        resetProjectData(data, false, nullptr);
        return data;
    }();
    return p;
}

// Pens a round added are dropped again.
inline void trimPens() {
    projectData *p = project();
    for (penList *list : p->penLists)
        while (list && list->size() > 2) {
            releasePen(list->back());
            list->pop_back();
        }
}

// The readers report unknown tokens on standard output; millions of rounds
// would only fill the log. While one lives, that output goes nowhere.
struct quietOutput {
    quietOutput() {
        static const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        fflush(stdout);
        saved = dup(1);
        if (nowhere >= 0) dup2(nowhere, 1);
    }
    ~quietOutput() {
        fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
        }
    }
    int saved;
};

inline importContext context() {
    importContext ctx;
    ctx.project = project();
    ctx.silent = true;
    return ctx;
}

// The bytes as a text with the readers' 10 zero bytes behind it.
inline std::string padded(const uint8_t *data, size_t size) {
    std::string s(reinterpret_cast<const char *>(data), size);
    s.append(IMPORT_TEXT_PADDING, '\0');
    return s;
}

}  // namespace fuzzimport
