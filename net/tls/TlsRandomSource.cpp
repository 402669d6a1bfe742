/*
 * Offers the library's random generator and calendar clock as one process-wide TlsRandomSource,
 * built on first use of System().
 */
#include "net/tls/TlsRandomSource.h"

#include "net/crypto/QuorvelRand.h"
#include "platform/Clock.h"

namespace {

class SystemRandomSource : public TlsRandomSource {
public:
    bool RandomBytes(uint32_t count, DataBuffer& out) override {
        return QuorvelRand::RandomBytes(count, out);
    }
    // Only the low 32 bits of the calendar seconds are kept.
    uint32_t UnixTime() override { return static_cast<uint32_t>(platform::CalendarSeconds()); }
};

}  // namespace

TlsRandomSource& TlsRandomSource::System() {
    static SystemRandomSource source;
    return source;
}
