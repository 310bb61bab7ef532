#include "base/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

namespace zf {

namespace {

// The watched mappings. The signal handler reads them, so they are process-wide and lock-free:
// a slot is taken with a compare-and-swap and published by storing its start last.
struct WatchSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> damaged{false};
    std::atomic<bool> used{false};
};

constexpr int kSlots = 64;
WatchSlot watchSlots[kSlots];
std::uintptr_t pageBytes = 4096;
struct sigaction previousAction {};
std::once_flag installed;

// Hands the signal on as if we had never been there: to the handler before ours, or to the
// default action (the process ends, with a core where that is the setting).
void passOn(int sig, siginfo_t* info, void* context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Blocked while this handler runs: delivered as it returns (a fault would also recur).
    ::raise(sig);
}

void onBusError(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // Only a fault raised by a read (not a signal someone sent) inside a watched mapping.
    if (info && info->si_code > 0) {
        const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (WatchSlot& slot : watchSlots) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
            // A slot let go and taken again between the two loads would pair one mapping's
            // start with another's end: the start read again tells.
            if (slot.begin.load(std::memory_order_acquire) != begin) continue;
            if (begin == 0 || addr < begin || addr >= end) continue;
            // Zero pages over the rest of the mapping: the read that faulted, and every later
            // one, sees zeros instead of the bytes the file no longer has. mmap is a plain
            // system call here; it takes no lock a handler could find held.
            const std::uintptr_t from = addr / pageBytes * pageBytes;
            const std::uintptr_t to = (end + pageBytes - 1) / pageBytes * pageBytes;
            void* p = ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (p == MAP_FAILED) break;
            slot.damaged.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
    }
    errno = savedErrno;
    passOn(sig, info, context);
}

void install() {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) pageBytes = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

MappingWatch::MappingWatch(const void* data, std::size_t size) {
    if (!data || size == 0) return;
    std::call_once(installed, install);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (int i = 0; i < kSlots; ++i) {
        WatchSlot& slot = watchSlots[i];
        bool expected = false;
        if (!slot.used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
        slot.damaged.store(false, std::memory_order_relaxed);
        slot.end.store(begin + size, std::memory_order_relaxed);
        slot.begin.store(begin, std::memory_order_release);
        slot_ = i;
        return;
    }
}

MappingWatch::~MappingWatch() { stop(); }

MappingWatch::MappingWatch(MappingWatch&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

MappingWatch& MappingWatch::operator=(MappingWatch&& other) noexcept {
    if (this != &other) {
        stop();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

bool MappingWatch::damaged() const {
    return slot_ >= 0 && watchSlots[slot_].damaged.load(std::memory_order_acquire);
}

void MappingWatch::stop() {
    if (slot_ < 0) return;
    WatchSlot& slot = watchSlots[slot_];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_release);
    slot.damaged.store(false, std::memory_order_relaxed);
    slot.used.store(false, std::memory_order_release);
    slot_ = -1;
}

}  // namespace zf
