// Runtime-data files: one file per (name, key) in ".drvx_rtdata" under the
// user's data folder, named by the name and the MD5 digest of the key.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drvx/drvx_util.h"

namespace {

// The XDG data home: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share.
bool dataHome(std::string &out) {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        out = xdg;
        return true;
    }
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') {
        out = std::string(home) + "/.local/share";
        return true;
    }
    return false;
}

// Creates every missing folder of path; an existing one is no error.
bool makeFolders(const std::string &path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool validArgs(const char *name, const void *key, int keyLen, const void *data, uint32_t len) {
    if (!name || !name[0] || std::strchr(name, '/')) return false;  // the file stays inside its folder
    if (keyLen < 0 || (keyLen > 0 && !key)) return false;
    if (len > 0 && !data) return false;
    return true;
}

// Folder and file path of (name, key).
bool paths(const char *name, const void *key, int keyLen, std::string &folder, std::string &file) {
    if (!dataHome(folder)) return false;
    folder += "/.drvx_rtdata";
    uint8_t digest[16];
    drvx_util_md5(key, size_t(keyLen), digest);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    file = folder + "/" + name + "." + hex;
    return true;
}

}  // namespace

int drvx_util_save_runtime_data(const char *name, const void *key, int keyLen, const void *data, uint32_t len) {
    try {
        if (!validArgs(name, key, keyLen, data, len)) return RUVO_ERROR_INVALID_INPUT;
        std::string folder, file;
        if (!paths(name, key, keyLen, folder, file)) return RUVO_ERROR_CREATE_FILE;
        if (!makeFolders(folder)) return RUVO_ERROR_CREATE_FILE;
        // Written beside the target and renamed over it, so that a failed
        // write leaves the previous data as it was.
        std::string temp = file + ".tmp" + std::to_string(long(getpid()));
        FILE *f = std::fopen(temp.c_str(), "wb");
        if (!f) return RUVO_ERROR_CREATE_FILE;
        size_t written = len ? std::fwrite(data, 1, len, f) : 0;
        bool ok = written == len;
        if (std::fclose(f) != 0) ok = false;
        if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
            std::remove(temp.c_str());
            return RUVO_ERROR_WRITE_FILE;
        }
        return RUVO_OK;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

int drvx_util_load_runtime_data(const char *name, const void *key, int keyLen, void *data, uint32_t len) {
    try {
        if (!validArgs(name, key, keyLen, data, len)) return RUVO_ERROR_INVALID_INPUT;
        std::string folder, file;
        if (!paths(name, key, keyLen, folder, file)) return RUVO_ERROR_CREATE_FILE;
        FILE *f = std::fopen(file.c_str(), "rb");
        if (!f) return RUVO_ERROR_CREATE_FILE;
        size_t got = len ? std::fread(data, 1, len, f) : 0;
        std::fclose(f);
        return got == len ? RUVO_OK : RUVO_ERROR_READ_FILE;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}
