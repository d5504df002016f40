#include "model/files/safeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "ruvo_error.h"
#include "ruvo_path.h"

namespace {

// What mkstemp puts in place of the six X of "<target>.tmpXXXXXX".
constexpr size_t kTempSuffixLength = 6;
bool isTempSuffix(const char *suffix) {
    if (std::strlen(suffix) != kTempSuffixLength) return false;
    for (const char *c = suffix; *c; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

// A save killed between its temporary file and the rename leaves that file
// beside the target for ever: a full copy each time, and the machine
// settings' copies hold the MQTT password. Every save of a target removes
// those of that target: names of exactly our pattern, regular files of this
// user, untouched for a while and not locked by a save that is writing one
// right now (writers hold a lock until they close it; the age covers the
// moment between closing and renaming).
void removeStaleTemporaries(const wxString &target) {
    wxString folderName, fileName;
    ruvo_path_split(target, folderName, fileName);
    const std::string dir = folderName.empty() ? std::string(".") : std::string(folderName.utf8_str());
    const std::string prefix = std::string(fileName.utf8_str()) + ".tmp";
    DIR *folder = ::opendir(dir.c_str());
    if (!folder) return;
    const time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        if (!isTempSuffix(entry->d_name + prefix.size())) continue;
        const std::string path = dir + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            now - opened.st_mtime >= kStaleTemporarySeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(folder);
}

bool writeAll(int fd, const void *data, size_t size) {
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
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

namespace {

int writeTemporaryWith(const wxString &path, mode_t mode, const fileFiller &fill, std::string *tempPath) {
    const std::string target(path.utf8_str());
    if (target.empty() || !tempPath) return RUVO_ERROR_CREATE_FILE;
    removeStaleTemporaries(path);
    std::string pattern = target + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file for the owner only, so what it holds is never
    // readable by others, not even for a moment.
    int fd = ::mkstemp(name.data());
    if (fd < 0) return RUVO_ERROR_CREATE_FILE;
    // Tells another save of the same target that this file is being written.
    ::flock(fd, LOCK_EX | LOCK_NB);
    int rc = ::fchmod(fd, mode) == 0 ? fill(fd) : int(RUVO_ERROR_WRITE_FILE);
    if (rc == RUVO_OK && ::fsync(fd) != 0) rc = RUVO_ERROR_WRITE_FILE;
    if (::close(fd) != 0 && rc == RUVO_OK) rc = RUVO_ERROR_WRITE_FILE;
    if (rc != RUVO_OK) {
        ::unlink(name.data());
        return rc;
    }
    tempPath->assign(name.data());
    return RUVO_OK;
}

}  // namespace

int writeTemporaryFile(const wxString &path, const void *data, size_t size, mode_t mode, std::string *tempPath) {
    return writeTemporaryWith(
        path, mode, [&](int fd) { return writeAll(fd, data, size) ? int(RUVO_OK) : int(RUVO_ERROR_WRITE_FILE); },
        tempPath);
}

int replaceFileStreamed(const wxString &path, mode_t mode, const fileFiller &fill) {
    std::string temp;
    const int rc = writeTemporaryWith(path, mode, fill, &temp);
    if (rc != RUVO_OK) return rc;
    return commitTemporaryFile(temp, path);
}

int writeScratchFile(const wxString &path, mode_t mode, const fileFiller &fill) {
    const std::string target(path.utf8_str());
    if (target.empty()) return RUVO_ERROR_CREATE_FILE;
    // Never through a link: the folder is private, but a name in it that is
    // not a plain file is no snapshot of ours.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return RUVO_ERROR_CREATE_FILE;
    // An older file of the same name keeps its rights through O_CREAT.
    int rc = ::fchmod(fd, mode) == 0 ? fill(fd) : int(RUVO_ERROR_WRITE_FILE);
    if (::close(fd) != 0 && rc == RUVO_OK) rc = RUVO_ERROR_WRITE_FILE;
    if (rc != RUVO_OK) ::unlink(target.c_str());
    return rc;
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
