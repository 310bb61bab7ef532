#include "capture/sample_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// Under AddressSanitizer the arrays come from the heap, where it watches every byte around
// them; elsewhere they are mappings of their own.
#if defined(__SANITIZE_ADDRESS__)
#define ZF_SAMPLES_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZF_SAMPLES_ON_HEAP 1
#endif
#endif
#ifndef ZF_SAMPLES_ON_HEAP
#define ZF_SAMPLES_ON_HEAP 0
#endif

namespace zf {

namespace {

constexpr std::uint32_t kMaxCapacity = SampleBuffer::kMaxCapacity;

bool isPackWidth(unsigned w) { return w == 1 || w == 2 || w == 4 || w == 8; }

// AND and OR of the 8 bytes of a word.
std::uint8_t foldAnd(std::uint64_t x) {
    x &= x >> 32;
    x &= x >> 16;
    x &= x >> 8;
    return static_cast<std::uint8_t>(x);
}

std::uint8_t foldOr(std::uint64_t x) {
    x |= x >> 32;
    x |= x >> 16;
    x |= x >> 8;
    return static_cast<std::uint8_t>(x);
}

std::uint64_t loadWord(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The sample array of a long capture is written whole by a load: large pages make that a few
// hundred page faults instead of one per 4 KiB. The remark array keeps small pages, since most of
// it is never touched.
constexpr std::size_t kLargePageBytes = 2u << 20;

void preferLargePages(std::uint8_t* p, std::size_t n) {
    if (!ZF_SAMPLES_ON_HEAP && p && n >= kLargePageBytes) ::madvise(p, n, MADV_HUGEPAGE);
}

}  // namespace

void FreeSampleBytes::operator()(std::uint8_t* p) const {
    if (!p) return;
    if (ZF_SAMPLES_ON_HEAP)
        std::free(p);
    else
        ::munmap(p, bytes);
}

SampleBuffer::Bytes SampleBuffer::allocateBytes(std::size_t count) {
    if (count == 0) count = 1;
    if (ZF_SAMPLES_ON_HEAP)
        return Bytes(static_cast<std::uint8_t*>(std::calloc(count, 1)), FreeSampleBytes{count});
    // Long arrays start on a large-page boundary, so that large pages can back them from the
    // first byte: the mapping is made one large page longer and its ends are given back.
    const std::size_t align = count >= kLargePageBytes ? kLargePageBytes : 0;
    void* p =
        ::mmap(nullptr, count + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return Bytes(nullptr, FreeSampleBytes{0});
    auto* start = static_cast<std::uint8_t*>(p);
    if (align) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const auto roundUp = [page](std::size_t n) { return (n + page - 1) / page * page; };
        const std::size_t mapped = roundUp(count + align);
        const std::size_t head = (align - reinterpret_cast<std::uintptr_t>(p) % align) % align;
        const std::size_t used = roundUp(count);
        if (head) ::munmap(start, head);
        if (mapped > head + used) ::munmap(start + head + used, mapped - head - used);
        start += head;
    }
    return Bytes(start, FreeSampleBytes{count});
}

// ---------------------------------------------------------------------------------------------
// Creation and storage

BufferResult SampleBuffer::create(std::uint32_t newCapacity) {
    ++changes_;
    channelMask = 255;
    dataBits = 8;
    capacity_ = 0;
    recordLength_ = 0;
    remarks_.reset();
    samples_.reset();
    if (newCapacity > kMaxCapacity) return BufferResult::OutOfMemory;
    const std::size_t size = static_cast<std::size_t>(newCapacity) + kGuardBytes;
    samples_ = allocateBytes(size);
    preferLargePages(samples_.get(), size);
    if (samples_) remarks_ = allocateBytes(size);
    if (!samples_ || !remarks_) {
        // A buffer with one array would pass every capacity check and then write through the
        // missing one: leave none.
        samples_.reset();
        return BufferResult::OutOfMemory;
    }
    // Both arrays come zero-filled: the buffer is clear.
    capacity_ = newCapacity;
    return BufferResult::Done;
}

void SampleBuffer::release() {
    ++changes_;
    samples_.reset();
    remarks_.reset();
    // The checked operations look at `capacity`: keep them off the freed arrays.
    capacity_ = 0;
    recordLength_ = 0;
}

BufferResult SampleBuffer::grow(std::uint32_t newCapacity) {
    if (samples_ && remarks_ && newCapacity <= capacity_) return BufferResult::Done;
    if (newCapacity > kMaxCapacity) return BufferResult::OutOfMemory;
    const std::size_t size = static_cast<std::size_t>(newCapacity) + kGuardBytes;
    auto newSamples = allocateBytes(size);
    preferLargePages(newSamples.get(), size);
    Bytes newRemarks = newSamples ? allocateBytes(size) : Bytes();
    if (!newSamples || !newRemarks) return BufferResult::OutOfMemory;
    // The new tail stays zero-filled: no stale bytes may read as remark text.
    const std::size_t keep = std::min(areaSize(), size);
    if (samples_) std::memcpy(newSamples.get(), samples_.get(), keep);
    if (remarks_) std::memcpy(newRemarks.get(), remarks_.get(), keep);
    samples_ = std::move(newSamples);
    remarks_ = std::move(newRemarks);
    capacity_ = newCapacity;
    ++changes_;
    return BufferResult::Done;
}

void SampleBuffer::setRecordLength(std::uint32_t n) {
    n = std::min(n, capacity_);
    if (n == recordLength_) return;
    recordLength_ = n;
    ++changes_;
}

namespace {

// Zeroes n bytes at p. Whole pages of a long stretch are handed back to the system instead of
// written: they read as zero again and hold no memory until written (the remark area of a long
// capture is cleared on every load and mostly never written).
void zeroBytes(std::uint8_t* p, std::size_t n) {
    constexpr std::size_t kHandBackFrom = 256 * 1024;
    if (!ZF_SAMPLES_ON_HEAP && n >= kHandBackFrom) {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t from = (start + page - 1) / page * page;
        const std::uintptr_t to = (start + n) / page * page;
        if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
            std::memset(p, 0, from - start);
            std::memset(reinterpret_cast<std::uint8_t*>(to), 0, start + n - to);
            return;
        }
    }
    std::memset(p, 0, n);
}

}  // namespace

void SampleBuffer::clearAll() {
    ++changes_;
    if (samples_) zeroBytes(samples_.get(), capacity_ + kSampleClearBeyond);
    clearRemarks();
}

void SampleBuffer::clearRemarks() {
    ++changes_;
    ++remarkChanges_;
    if (remarks_) zeroBytes(remarks_.get(), capacity_ + kRemarkClearBeyond);
}

ChannelsResult SampleBuffer::setChannels(std::uint32_t n) {
    // Samples stay one byte whatever the channel count.
    if (n > 8) return {8, true};
    return {n, false};
}

// ---------------------------------------------------------------------------------------------
// Sample access

int SampleBuffer::getBit(std::uint32_t p, unsigned ch) const {
    if (!samples_ || capacity_ == 0 || ch > 7) return 0;
    if (p >= capacity_) p = capacity_ - 1;
    return (samples_[p] >> ch) & 1;
}

void SampleBuffer::setBit(std::uint32_t p, unsigned ch, int level) {
    if (!samples_ || p >= areaSize() || ch > 7) return;
    ++changes_;
    const auto bit = static_cast<std::uint8_t>(1u << ch);
    if (level != 0)
        samples_[p] |= bit;
    else
        samples_[p] &= static_cast<std::uint8_t>(~bit);
}

void SampleBuffer::buildGatherTable() const {
    for (unsigned s = 0; s < gatherTable_.size(); ++s) {
        unsigned m = channelMask & 0xFFu;
        unsigned out = 0;
        for (unsigned n = 0; m != 0; ++n, m &= m - 1) {
            if (s & m & (~m + 1)) out |= 1u << n;  // m & -m: the lowest selected channel left
        }
        gatherTable_[s] = static_cast<std::uint8_t>(out);
    }
    gatherMask_ = channelMask;
}

void SampleBuffer::scatterBits(std::uint32_t p, std::uint32_t v) {
    if (!samples_ || p >= areaSize()) return;
    ++changes_;
    unsigned m = channelMask & 0xFFu;
    unsigned out = 0;
    for (unsigned n = 0; m != 0 && n < 32; ++n, m &= m - 1) {
        if ((v >> n) & 1u) out |= m & (~m + 1);
    }
    samples_[p] = static_cast<std::uint8_t>(out);
}

// ---------------------------------------------------------------------------------------------
// Remarks

std::uint8_t SampleBuffer::getMark(std::uint32_t p) const {
    if (!remarks_ || p > capacity_) return 0;
    return remarks_[p];
}

std::string SampleBuffer::remarkText(std::uint32_t p) const {
    if (!remarks_ || p > capacity_) return {};
    const char* text = reinterpret_cast<const char*>(remarks_.get()) + p;
    return std::string(text, strnlen(text, areaSize() - p));
}

void SampleBuffer::setMark(std::uint32_t p, std::uint8_t b) {
    if (!remarks_ || !remarksShown() || dropRemarks_ || p > capacity_) return;
    ++changes_;
    ++remarkChanges_;
    remarks_[p] = b;
}

void SampleBuffer::setRemark(std::uint32_t p, std::string_view text) {
    if (remarksShown()) writeRemark(p, text);
}

void SampleBuffer::writeRemark(std::uint32_t p, std::string_view text) {
    if (!remarks_ || dropRemarks_ || p > capacity_) return;
    ++changes_;
    ++remarkChanges_;
    text = text.substr(0, text.find('\0'));
    // A text running past the area is cut so that its NUL still lies inside.
    const std::size_t length = std::min(text.size(), areaSize() - p - 1);
    std::memcpy(remarks_.get() + p, text.data(), length);
    remarks_[p + length] = 0;
}

void SampleBuffer::formatRemark(std::uint32_t p, const char* format, ...) {
    if (!remarks_ || format == nullptr || p > capacity_ || dropRemarks_) return;
    ++changes_;
    ++remarkChanges_;
    va_list args;
    va_start(args, format);
    std::vsnprintf(reinterpret_cast<char*>(remarks_.get()) + p, areaSize() - p, format, args);
    va_end(args);
}

std::uint32_t SampleBuffer::remarkStart(std::uint32_t p) const {
    if (!remarks_ || p > capacity_) return 0;
    if (remarks_[p] == 0) return p;
    while (p > 0) {
        if (remarks_[p - 1] == 0) return p;
        --p;
    }
    return 0;
}

std::uint32_t SampleBuffer::remarksEnd() const {
    if (!remarks_) return 0;
    for (std::size_t i = static_cast<std::size_t>(capacity_) + 1; i-- > 0;) {
        if (remarks_[i] != 0) return static_cast<std::uint32_t>(i + 1);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Block operations

void SampleBuffer::copyWithin(std::uint32_t dst, std::uint32_t src, std::uint32_t n) {
    if (!samples_ || dst >= capacity_ || src >= capacity_) return;
    // Neither range may run past the capture.
    n = std::min({n, capacity_ - dst, capacity_ - src});
    ++changes_;
    std::memmove(samples_.get() + dst, samples_.get() + src, n);
    if (remarksShown() && remarks_) std::memmove(remarks_.get() + dst, remarks_.get() + src, n);
}

void SampleBuffer::writeSamples(std::uint32_t p, const std::uint8_t* data, std::size_t n) {
    if (!samples_ || data == nullptr || p >= capacity_) return;
    n = std::min<std::size_t>(n, capacity_ - p);
    ++changes_;
    std::memmove(samples_.get() + p, data, n);
    if (remarksShown() && remarks_) std::memset(remarks_.get() + p, 0, n);
}

void SampleBuffer::extendLast(std::uint32_t p) {
    if (!samples_ || p > capacity_) return;
    ++changes_;
    const std::uint8_t v = p == 0 ? samples_[0] : samples_[p - 1];
    std::memset(samples_.get() + p, v, capacity_ + kFillBeyond - p);
}

void SampleBuffer::reverse(std::uint32_t n) {
    if (!samples_) return;
    n = std::min(n, capacity_);
    ++changes_;
    std::reverse(samples_.get(), samples_.get() + n);
}

BlockResult SampleBuffer::expandPacked(unsigned w, std::uint32_t n) {
    if (!isPackWidth(w)) return {};
    const std::size_t k = 8 / w;
    const unsigned m = (1u << w) - 1;
    const std::size_t b = (static_cast<std::size_t>(n) + k - 1) / k;
    if (capacity_ < n) return {BufferResult::TooSmall, 0};
    if (!samples_) return {};
    // The expansion overwrites the packed bytes from the front, so it reads from a copy.
    auto packed = allocateBytes(b + 1);
    if (!packed) return {BufferResult::OutOfMemory, 0};
    std::memcpy(packed.get(), samples_.get(), b);
    ++changes_;
    for (std::size_t i = 0; i < b; ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            samples_[i * k + j] = static_cast<std::uint8_t>((packed[i] >> (j * w)) & m);
        }
    }
    // The rest of the last packed byte is expanded too; its value then runs to the end.
    if (k * b <= capacity_) extendLast(static_cast<std::uint32_t>(k * b));
    return {BufferResult::Done, std::min(capacity_, n)};
}

BlockResult SampleBuffer::expandIfPacked(unsigned w, unsigned flag, std::uint32_t n) {
    if (n == 0 || w == 0 || flag > 1) return {};
    if (w == dataBits) return {BufferResult::Done, n};
    if (w == 1 || w == 2 || w == 4) return expandPacked(w, n);
    return {};
}

std::uint32_t SampleBuffer::pack(unsigned w, std::uint32_t n, std::span<std::uint8_t> out) const {
    if (!isPackWidth(w) || !samples_ || out.data() == nullptr) return 0;
    const std::size_t k = 8 / w;
    const unsigned m = (1u << w) - 1;
    n = std::min(n, capacity_);
    const std::size_t bytes = std::min((static_cast<std::size_t>(n) + k - 1) / k, out.size());
    for (std::size_t i = 0; i < bytes; ++i) {
        unsigned v = 0;
        // The last byte may take fill samples past n; they lie inside the guard area.
        for (std::size_t j = 0; j < k; ++j) v |= (samples_[i * k + j] & m) << (j * w);
        out[i] = static_cast<std::uint8_t>(v);
    }
    return static_cast<std::uint32_t>(bytes);
}

BlockResult SampleBuffer::packTo(unsigned w, unsigned flag, std::uint32_t n,
                                 std::span<std::uint8_t> out) {
    if (n == 0 || flag != 0) return {};
    if (out.data() == nullptr) return {BufferResult::OutOfMemory, 0};
    if (w == 1 || w == 2 || w == 4) return {BufferResult::Done, pack(w, n, out)};
    if (w != 8 || !samples_) return {};
    const std::size_t count = std::min<std::size_t>({n, capacity_, out.size()});
    std::memcpy(out.data(), samples_.get(), count);
    return {BufferResult::Done, static_cast<std::uint32_t>(count)};
}

// ---------------------------------------------------------------------------------------------
// Scans

std::uint32_t SampleBuffer::lastChangeUnder(std::uint8_t mask) const {
    if (!samples_ || capacity_ < 2 || mask == 0) return 0;
    const std::uint8_t* s = samples_.get();
    std::size_t i = capacity_ - 1;  // highest position still to compare with its predecessor
    if constexpr (std::endian::native == std::endian::little) {
        // Eight positions at a time: bytes i-7..i against i-8..i-1.
        const std::uint64_t wordMask = 0x0101010101010101ull * mask;
        while (i >= 8) {
            const std::uint64_t diff = (loadWord(s + i - 7) ^ loadWord(s + i - 8)) & wordMask;
            if (diff != 0) {
                return static_cast<std::uint32_t>(i - 7 + (63 - std::countl_zero(diff)) / 8);
            }
            i -= 8;
        }
    }
    for (; i >= 1; --i) {
        if ((s[i] ^ s[i - 1]) & mask) return static_cast<std::uint32_t>(i);
    }
    return 0;
}

std::uint32_t SampleBuffer::lastChange() const { return lastChangeUnder(0xFF); }

std::uint32_t SampleBuffer::lastMaskedChange() const {
    return lastChangeUnder(static_cast<std::uint8_t>(channelMask & 0xFFu));
}

std::uint32_t SampleBuffer::changingChannels() const {
    const auto mask = static_cast<std::uint8_t>(channelMask & 0xFFu);
    if (!samples_ || mask == 0) return 0;
    const std::size_t length = recordLength_;
    const std::uint8_t* s = samples_.get();
    std::uint8_t all = mask;
    std::uint8_t any = 0;
    std::size_t i = 0;
    constexpr std::size_t kBlock = 256;
    while (i + kBlock <= length) {
        std::uint64_t allWord = ~std::uint64_t{0};
        std::uint64_t anyWord = 0;
        for (std::size_t j = 0; j < kBlock; j += 8) {
            const std::uint64_t w = loadWord(s + i + j);
            allWord &= w;
            anyWord |= w;
        }
        all &= foldAnd(allWord);
        any |= foldOr(anyWord);
        i += kBlock;
        // Every selected channel already seen both high and low: nothing more can change.
        if (all == 0 && (any & mask) == mask) return mask;
    }
    for (; i < length; ++i) {
        all &= s[i];
        any |= s[i];
    }
    return static_cast<std::uint32_t>(any & (all ^ mask));
}

}  // namespace zf
