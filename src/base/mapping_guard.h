#pragma once
// Reading a file through a mapping while another program shortens the file: the first read of a
// page past the file's new end raises SIGBUS, which would end the process. A watched mapping
// instead reads as zero bytes from that page to its end, and the watch records that it happened;
// the reader finishes on those zeros and then asks `damaged()` whether what it read can be
// trusted. Nothing is jumped over: the read carries on, only the bytes it sees are wrong.
#include <cstddef>

namespace zf {

class MappingWatch {
public:
    MappingWatch() = default;
    // Watches [data, data + size), a read-only private mapping of a file. When every watch slot
    // is taken, `watching()` is false and the mapping is not to be read.
    MappingWatch(const void* data, std::size_t size);
    ~MappingWatch();
    MappingWatch(MappingWatch&& other) noexcept;
    MappingWatch& operator=(MappingWatch&& other) noexcept;
    MappingWatch(const MappingWatch&) = delete;
    MappingWatch& operator=(const MappingWatch&) = delete;

    bool watching() const { return slot_ >= 0; }
    // Whether the file shrank under a read of the mapping since the watch began.
    bool damaged() const;
    // Stops watching; the mapping must still be there (unmap it afterwards).
    void stop();

private:
    int slot_ = -1;
};

}  // namespace zf
