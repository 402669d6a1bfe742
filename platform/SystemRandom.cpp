/*
 * Fills a caller's buffer from the kernel's random pool through getrandom. It falls back to
 * reading /dev/urandom only when the kernel lacks that call.
 */
#include "platform/SystemRandom.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <cerrno>

namespace platform {
namespace {

// Kernels older than getrandom: the same pool through its device file.
bool FillFromDevice(unsigned char* bytes, size_t count) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 bytes or an error ends the loop early, so the function reports false.
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return done == count;
}

}  // namespace

bool FillSystemRandom(void* bytes, size_t count) {
    auto* out = static_cast<unsigned char*>(bytes);
    size_t done = 0;
    while (done < count) {
        // Flags 0 block only until the pool is initialised.
        ssize_t got = ::getrandom(out + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Only ENOSYS falls back, and the device fills just the bytes still missing. Any other
            // error gives false.
            return errno == ENOSYS && FillFromDevice(out + done, count - done);
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace platform
