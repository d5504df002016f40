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

// Options of a round taken from a hash of its bytes (FNV-1a), so that every
// input is a file exactly as it would be imported: a real file copied into
// the seeds is read as it is, and mutations still vary the options.
inline uint64_t optionsOf(const uint8_t *data, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// The bytes as a text with the readers' 10 zero bytes behind it.
inline std::string padded(const uint8_t *data, size_t size) {
    std::string s(reinterpret_cast<const char *>(data), size);
    s.append(IMPORT_TEXT_PADDING, '\0');
    return s;
}

}  // namespace fuzzimport
