/*
 * Maps drive-letter paths onto local folders named by environment variables and wraps the POSIX
 * file calls. Every public function first runs its path through ResolveDrivePath and fails when
 * the drive has no folder. ReplaceFileAtomically writes a temporary file beside the target,
 * flushes it, renames it over the target and flushes the folder, so readers see either the old or
 * the new contents. BinaryFile owns one descriptor, which it closes on reopening and on
 * destruction.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Environment.h"

namespace platform {

// A path like "C:\dir\f" is looked up under QV_DRIVE_C; with that set to /tmp/c the result is
// /tmp/c/dir/f, and "c:f" gives /tmp/c/f. Paths without a drive letter pass through unchanged.
std::optional<std::string> ResolveDrivePath(const std::string& path) {
    const bool isDrivePath =
        path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (!isDrivePath) {
        return path;
    }
    // The letter is upper-cased, so c: and C: share one variable.
    const char variable[] = {
        'Q', 'V', '_', 'D', 'R',
        'I', 'V', 'E', '_', static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))),
        '\0'};
    auto root = EnvironmentValue(variable);
    // An unset or empty variable leaves the drive unknown, and the calling function then fails.
    if (!root) {
        return std::nullopt;
    }
    std::string rest = path.substr(2);
    for (char& c : rest) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Adds the separator that a drive-relative path such as "C:f" lacks.
    if (!rest.empty() && rest[0] != '/') {
        rest.insert(rest.begin(), '/');
    }
    return *root + rest;
}

bool PathExists(const std::string& path) {
    // A trailing separator counts as not existing, even when that folder is there.
    if (path.empty() || path.back() == '/' || path.back() == '\\') {
        return false;
    }
    auto local = ResolveDrivePath(path);
    if (!local) {
        return false;
    }
    struct stat info;
    return ::stat(local->c_str(), &info) == 0;
}

bool CreateOneDirectory(const std::string& path) {
    auto local = ResolveDrivePath(path);
    // Creates only the last component, with mode 0777 reduced by the process umask.
    return local && ::mkdir(local->c_str(), 0777) == 0;
}

bool DeleteFilePath(const std::string& path) {
    auto local = ResolveDrivePath(path);
    return local && ::unlink(local->c_str()) == 0;
}

namespace {

// Writes all bytes to an open descriptor; false when any of them could not be written.
bool WriteAll(int fd, const void* data, size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(fd, bytes, count);
        // Interrupted writes are retried; a zero-byte write counts as failure, so the loop cannot
        // spin.
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes += put;
        count -= static_cast<size_t>(put);
    }
    return true;
}

// Flushes a folder, so that a rename inside it survives a crash.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames one local path over another and flushes the folder, so that the new name (and the
// old file's removal) survive a crash as well.
bool RenameLocal(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    SyncFolderOf(to);
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const void* bytes, size_t count) {
    auto local = ResolveDrivePath(path);
    if (!local || local->empty() || local->back() == '/') {
        return false;
    }
    // The temporary file goes beside the target, so the rename stays within one file system;
    // mkostemp replaces the six X's with a unique suffix.
    std::string pattern = *local + ".tmp-XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Data is flushed before the rename, so the new name never points at unwritten contents.
    bool written = WriteAll(fd, bytes, count) && ::fsync(fd) == 0;
    // close can report a delayed write error, so its result counts too.
    written = ::close(fd) == 0 && written;
    if (!written || !RenameLocal(temporary.data(), *local)) {
        ::unlink(temporary.data());
        return false;
    }
    return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
    auto localFrom = ResolveDrivePath(from);
    auto localTo = ResolveDrivePath(to);
    return localFrom && localTo && RenameLocal(*localFrom, *localTo);
}

BinaryFile::~BinaryFile() {
    Close();
}

bool BinaryFile::Open(const std::string& path, Mode mode) {
    // Any descriptor held from an earlier Open is closed first.
    Close();
    auto local = ResolveDrivePath(path);
    if (!local) {
        return false;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::WriteTruncate:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::Append:
            flags |= O_WRONLY | O_CREAT | O_APPEND;
            break;
    }
    fd_ = ::open(local->c_str(), flags, 0666);
    return fd_ >= 0;
}

void BinaryFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<uint64_t> BinaryFile::Size() const {
    struct stat info;
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_size);
}

size_t BinaryFile::Read(void* buffer, size_t n) {
    auto* out = static_cast<char*>(buffer);
    size_t total = 0;
    while (fd_ >= 0 && total < n) {
        // Loops until n bytes have arrived, end of file or an error; a short count is the only
        // sign of the last two.
        ssize_t got = ::read(fd_, out + total, n - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return total;
}

bool BinaryFile::Write(const void* data, size_t n) {
    // Writing nothing succeeds even with no open file.
    return n == 0 || (fd_ >= 0 && WriteAll(fd_, data, n));
}

bool BinaryFile::Sync() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

}  // namespace platform
