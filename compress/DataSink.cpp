/*
 * Implements the shared write bookkeeping: Write and WriteInPlace refuse everything after a
 * failure or abort and accept zero-byte writes as no-ops, then pass the taken bytes to Account,
 * which updates the CRC, byte count, short-write flag and monitor.
 */
#include "compress/DataSink.h"

#include "compress/Crc32.h"
#include "core/ProgressMonitor.h"

DataSink::~DataSink() = default;

bool DataSink::Write(const void* bytes, uint32_t count) {
    if (writeFailed_ || aborted_) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // Put returns how many bytes it took; Account compares that with count to spot a short write.
    return Account(bytes, Put(bytes, count), count);
}

unsigned char* DataSink::Room(uint32_t count) {
    return writeFailed_ || aborted_ ? nullptr : FreeRoom(count);
}

bool DataSink::WriteInPlace(uint32_t count) {
    if (writeFailed_ || aborted_) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    unsigned char* const bytes = FreeRoom(count);
    if (!bytes) {
        writeFailed_ = true;  // the room went away: only a caller that broke the contract
        return false;
    }
    Keep(count);
    return Account(bytes, count, count);
}

// CRC and count cover only the taken bytes, so they match what the sink holds even after a short
// write.
bool DataSink::Account(const void* bytes, uint32_t taken, uint32_t count) {
    if (crcEnabled_) {
        crc_ = Crc32::Update(crc_, bytes, taken);
    }
    bytesWritten_ += taken;
    if (taken < count) {
        writeFailed_ = true;
        return false;
    }
    bool abort = false;
    // aborted_ follows AddDone's return value; this write still reports true, and only later ones
    // are refused.
    if (monitor_ && monitor_->AddDone(taken, abort)) {
        aborted_ = true;
    }
    return true;
}
