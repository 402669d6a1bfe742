#pragma once
// DataSink: where a decoder's output goes. The decoder asks how much the sink will take now,
// then writes byte ranges; the sink keeps a running CRC-32 (when switched on), counts the bytes,
// tells an optional progress monitor each written count, and remembers a failed write: once a
// write has taken fewer bytes than offered, the sink refuses every further write.
//
// A subclass supplies only Capacity and Put (the storage); the bookkeeping lives here so that
// every kind of sink behaves alike.
//
// Writing in place. A sink that keeps its bytes in one block of memory may also offer the free
// room after them (Room), so that a decoder can put its output there directly instead of
// building it elsewhere and having Write copy it. WriteInPlace then takes the first bytes of
// that room exactly as Write would take them: the same CRC, count, progress and flags. Nobody
// else may change the sink's bytes between Room and WriteInPlace. Sinks without such a block
// offer no room, and their users write as usual.

#include <cstdint>

class ProgressMonitor;

class DataSink {
public:
    DataSink() = default;
    virtual ~DataSink();
    DataSink(const DataSink&) = delete;
    DataSink& operator=(const DataSink&) = delete;

    // How many bytes the sink will take now.
    virtual uint64_t Capacity() const = 0;

    // True when all `count` bytes were taken. A short write sets WriteFailed. After a failed
    // write, or once the progress monitor has asked to abort, nothing more is taken.
    bool Write(const void* bytes, uint32_t count);

    // Where `count` bytes may be written now, just after the bytes the sink holds; null when
    // the sink offers no room in place (it never grows or moves its storage for this). Whatever
    // the caller writes there is not part of the sink's bytes until WriteInPlace takes it.
    unsigned char* Room(uint32_t count);
    // Takes the first `count` bytes of the room (count <= the room last offered) as Write would
    // take the same bytes; false and nothing taken after a failed write or an abort.
    bool WriteInPlace(uint32_t count);

    void EnableCrc32(bool on) { crcEnabled_ = on; }
    uint32_t Crc32() const { return crc_; }  // of everything written while switched on
    uint64_t BytesWritten() const { return bytesWritten_; }
    void SetProgressMonitor(ProgressMonitor* monitor) { monitor_ = monitor; }
    bool WriteFailed() const { return writeFailed_; }
    bool Aborted() const { return aborted_; }  // the monitor's AddDone answered "abort"

protected:
    // Stores up to `count` bytes and returns how many it took.
    virtual uint32_t Put(const void* bytes, uint32_t count) = 0;
    // The room in place (see Room); none by default.
    virtual unsigned char* FreeRoom(uint32_t /*count*/) { return nullptr; }
    // Makes the first `count` bytes of the room part of the stored bytes.
    virtual void Keep(uint32_t /*count*/) {}

private:
    // The bookkeeping of `taken` of `count` offered bytes: CRC, count, flags, progress.
    bool Account(const void* bytes, uint32_t taken, uint32_t count);

    bool crcEnabled_ = false;
    uint32_t crc_ = 0;
    uint64_t bytesWritten_ = 0;
    ProgressMonitor* monitor_ = nullptr;
    bool writeFailed_ = false;
    bool aborted_ = false;
};
