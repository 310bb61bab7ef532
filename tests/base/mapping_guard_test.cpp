#include "base/mapping_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zf {
namespace {

constexpr std::size_t kFileBytes = 64 * 4096;

// A file of kFileBytes bytes of 0x5a, mapped read-only; the test shortens it with ftruncate, as
// another program would.
struct MappedFile {
    explicit MappedFile(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> bytes(kFileBytes, 0x5a);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(kFileBytes))
            std::_Exit(10);
        void* p = ::mmap(nullptr, kFileBytes, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) std::_Exit(11);
        data = static_cast<const volatile char*>(p);
    }
    void shortenTo(off_t n) const {
        if (::ftruncate(fd, n) != 0) std::_Exit(12);
    }
    int fd = -1;
    const volatile char* data = nullptr;
};

// Each case runs in a child process: a guard that fails ends the child, not the test run.
TEST(MappingWatchDeathTest, ShortenedFileReadsAsZerosAndIsReported) {
    test::TempDir dir;
    EXPECT_EXIT(
        {
            const MappedFile file(dir.file("a"));
            MappingWatch watch(const_cast<const char*>(file.data), kFileBytes);
            if (!watch.watching() || watch.damaged()) std::_Exit(1);
            const char before = file.data[100];
            file.shortenTo(2 * 4096 + 10);
            // Inside the new end: the file's bytes. Past it: zeros, and the watch knows.
            const bool kept = before == 0x5a && file.data[2 * 4096 + 5] == 0x5a;
            if (!kept || watch.damaged()) std::_Exit(2);
            long sum = 0;
            for (std::size_t i = 3 * 4096; i < kFileBytes; i += 512) sum += file.data[i];
            if (sum != 0 || !watch.damaged()) std::_Exit(3);
            // A watch stopped and taken again starts undamaged.
            watch.stop();
            const MappingWatch again(const_cast<const char*>(file.data), kFileBytes);
            std::_Exit(again.damaged() ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The default action for SIGBUS, as a process starts without a handler (a sanitizer may have
// put one in); only then is "killed by SIGBUS" what passing a fault on looks like.
void defaultBusAction() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

// The guard takes only faults inside watched mappings: any other SIGBUS ends the process as
// before, whether raised by a read or sent.
TEST(MappingWatchDeathTest, OtherBusErrorsStillEndTheProcess) {
    // A fresh process: the guard must be installed after the default action is back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    EXPECT_EXIT(
        {
            defaultBusAction();
            const MappedFile watched(dir.file("a"));
            const MappingWatch watch(const_cast<const char*>(watched.data), kFileBytes);
            const MappedFile unwatched(dir.file("b"));
            unwatched.shortenTo(0);
            std::fprintf(stderr, "%d\n", unwatched.data[kFileBytes - 1]);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_EXIT(
        {
            defaultBusAction();
            const MappedFile watched(dir.file("c"));
            const MappingWatch watch(const_cast<const char*>(watched.data), kFileBytes);
            std::raise(SIGBUS);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// A handler that was there first still gets the faults the guard does not take.
TEST(MappingWatchDeathTest, PassesOtherFaultsToTheHandlerBefore) {
    // A fresh process: the guard must be installed after the handler it passes faults to.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    EXPECT_EXIT(
        {
            struct sigaction before {};
            before.sa_handler = [](int) { std::_Exit(7); };
            sigemptyset(&before.sa_mask);
            ::sigaction(SIGBUS, &before, nullptr);
            const MappedFile watched(dir.file("a"));
            const MappingWatch watch(const_cast<const char*>(watched.data), kFileBytes);
            std::raise(SIGBUS);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace zf
