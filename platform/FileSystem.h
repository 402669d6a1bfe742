#pragma once
// Files and folders. Paths are UTF-8 and use "/" as separator. A path written the Windows way
// with a drive letter ("X:\rest") is looked up under the folder named by $QV_DRIVE_X; a drive
// without such a variable does not exist.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The local path a drive-letter path stands for, or none when the drive does not exist.
// Other paths are returned unchanged.
std::optional<std::string> ResolveDrivePath(const std::string& path);

// True when something exists at the path. A path ending in "/" (or "\") never exists, as a
// directory search for such a path finds nothing on Windows.
bool PathExists(const std::string& path);

// Creates one folder level (missing parents are not created). True on success.
bool CreateOneDirectory(const std::string& path);

// Removes a file. True on success.
bool DeleteFilePath(const std::string& path);

// Replaces the file at `path` with the bytes, so that the file is always either all of its old
// bytes or all of the new ones: the bytes go to a new file in the same folder (readable and
// writable by the owner only), are flushed to the disk, and that file is then renamed over the
// old one. On failure (a full disk, a folder that cannot be written) the old file is left as it
// was and the temporary file is removed. True on success.
bool ReplaceFileAtomically(const std::string& path, const void* bytes, size_t count);
// Gives a file another name in the same file system, replacing a file of that name in one step
// (a reader sees the old file or the new one, never a mixture), and flushes the folder so that
// the change survives a crash. A caller that wrote the file itself and flushed it before the
// rename has replaced the old file as safely as ReplaceFileAtomically does. True on success.
bool RenameFile(const std::string& from, const std::string& to);

// A binary file opened for reading or writing; closed by its destructor.
class BinaryFile {
public:
    enum class Mode { Read, WriteTruncate, Append };

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Size of the open file in bytes, or none when it cannot be read.
    std::optional<uint64_t> Size() const;
    // Reads up to n bytes; returns how many were read (0 at the end or on error).
    size_t Read(void* buffer, size_t n);
    // Writes all n bytes; false when any of them could not be written.
    bool Write(const void* data, size_t n);
    // Asks the system to put everything written so far on the disk; false when it cannot.
    bool Sync();

private:
    int fd_ = -1;
};

}  // namespace platform
