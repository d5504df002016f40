/*
 * Replaces a file so that its path holds either the old contents or the complete new ones.
 * writeTemporaryFile writes and syncs a file beside the target; then commitTemporaryFile renames
 * it into place or discardTemporaryFile drops it. replaceFileContents does the write and the
 * commit in one go. The temporary path is handed out only on success.
 */
#include "model/safeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ruvo_error.h"

namespace {

bool writeAll(int fd, const void *data, size_t size) {
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int writeTemporaryFile(const wxString &path, const void *data, size_t size, mode_t mode, std::string *tempPath) {
    const std::string target(path.utf8_str());
    if (target.empty() || !tempPath) return RUVO_ERROR_CREATE_FILE;
    // The temporary file lies in the target's own folder because rename works only within one file
    // system.
    std::string pattern = target + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file for the owner only, so what it holds is never
    // readable by others, not even for a moment.
    int fd = ::mkstemp(name.data());
    if (fd < 0) return RUVO_ERROR_CREATE_FILE;
    // fchmod sets the mode without the umask filtering it. fsync comes before any rename, so that
    // the target's name is not given to data still waiting to be written.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data, size) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(name.data());
        return RUVO_ERROR_WRITE_FILE;
    }
    tempPath->assign(name.data());
    return RUVO_OK;
}

int commitTemporaryFile(const std::string &tempPath, const wxString &path) {
    if (::rename(tempPath.c_str(), path.utf8_str().data()) != 0) {
        ::unlink(tempPath.c_str());
        return RUVO_ERROR_WRITE_FILE;
    }
    return RUVO_OK;
}

void discardTemporaryFile(const std::string &tempPath) {
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

int replaceFileContents(const wxString &path, const void *data, size_t size, mode_t mode) {
    std::string temp;
    int rc = writeTemporaryFile(path, data, size, mode, &temp);
    if (rc != RUVO_OK) return rc;
    return commitTemporaryFile(temp, path);
}
