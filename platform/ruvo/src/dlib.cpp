/*
 * Wraps dlopen, dlsym and dlclose in an owned handle; a failed load leaves its text in a
 * per-thread string, which a failed symbol lookup does not touch.
 */
#include <dlfcn.h>

#include <string>

#include "ruvo_dlib.h"

struct ruvoDlib {
    void *handle;
};

namespace {
thread_local std::string lastError;
}

ruvoDlib *ruvo_dlib_load(const char *path) {
    if (!path || !*path) {
        lastError = "no library path";
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        lastError = e ? e : "cannot load library";
        return nullptr;
    }
    return new ruvoDlib{h};
}

void *ruvo_dlib_get_symbol(ruvoDlib *lib, const char *name) {
    if (!lib || !name) return nullptr;
    dlerror();
    return dlsym(lib->handle, name);
}

const char *ruvo_dlib_last_error(void) { return lastError.c_str(); }

void ruvo_dlib_release(ruvoDlib *lib) {
    if (!lib) return;
    dlclose(lib->handle);
    delete lib;
}
