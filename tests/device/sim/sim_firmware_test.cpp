// The boot loader, the flasher and the images they take.
#include <gtest/gtest.h>

#include <functional>

#include "device/sim/sim_controller.h"
#include "device/sim/sim_test_host.h"

namespace zf {
namespace {

using simtest::cat;
using simtest::Frame;
using simtest::Host;
using simtest::le32;

// Each generated image starts with a 28-byte descriptor. The tests read the payload size at offset
// 4, the boot header at offsets 16 to 24 and the version at offset 24.
constexpr std::size_t kDesc = 28;

// Reads a little-endian 32-bit value with no bounds check, so at + 3 must lie inside v.
std::uint32_t rd32(const std::vector<std::uint8_t>& v, std::size_t at) {
    return static_cast<std::uint32_t>(v[at]) | (static_cast<std::uint32_t>(v[at + 1]) << 8) |
           (static_cast<std::uint32_t>(v[at + 2]) << 16) |
           (static_cast<std::uint32_t>(v[at + 3]) << 24);
}

// Rounds the payload size up to whole 256-byte blocks. For example, 40000 gives (40000 + 255) /
// 256 = 157.
std::size_t blocksOf(const std::vector<std::uint8_t>& img) { return (rd32(img, 4) + 255) / 256; }

std::vector<std::uint8_t> blockBytes(const std::vector<std::uint8_t>& img, std::size_t i,
                                     bool withTrailer) {
    const std::size_t size = rd32(img, 4);
    // Every block is stored as up to 256 data bytes plus a 2-byte trailer, so block i starts at
    // kDesc + 258 * i. Only the last block is short: for 40000 bytes, block 156 holds 40000 - 256
    // * 156 = 64 bytes.
    const std::size_t c = std::min<std::size_t>(256, size - 256 * i);
    const auto begin = img.begin() + static_cast<long>(kDesc + 258 * i);
    return {begin, begin + static_cast<long>(c + (withTrailer ? 2 : 0))};
}

// Waits, as the host does, until the controller has left the bus and come back.
void waitForReturn(Host& h) {
    // Closes first so the helper can reopen at the end. It then steps the simulated clock 1 ms at
    // a time, for at most 5000 steps. The count must first drop to 0, and the loop stops at the
    // first step where it is back.
    h.sim->close();
    bool sawGone = false;
    for (int i = 0; i < 5000; ++i) {
        h.clock.advance(1);
        if (h.sim->deviceCount() == 0) sawGone = true;
        else if (sawGone) break;
    }
    EXPECT_TRUE(sawGone);
    // If the controller never returned within the 5000 steps, the count is still 0 and this
    // assertion ends the test.
    ASSERT_EQ(h.sim->deviceCount(), 1u);
    ASSERT_EQ(h.open(), 0);
}

// Sends INFO and reads the version from the first two data bytes, low byte first. It returns
// 0xFFFF when the reply is too short. The optional code tells the modes apart: the tests expect 4
// after an update in application mode and 5 in the boot loader.
std::uint16_t infoVersion(Host& h, int* code = nullptr) {
    h.send({0x01});
    const Frame f = h.reply(200);
    if (code) *code = f.code;
    EXPECT_EQ(f.data.size(), 8u);
    if (f.data.size() < 2) return 0xFFFF;
    return static_cast<std::uint16_t>(f.data[0] | (f.data[1] << 8));
}

TEST(SimImage, LayoutOfGeneratedImages) {
    const auto img = makeSimFirmwareImage(0x00000101, 40000, 3);
    EXPECT_EQ(blocksOf(img), 157u);
    // The size adds up as the descriptor, 156 full blocks of 258 bytes, and a last block of 64
    // data bytes with its 2-byte trailer.
    EXPECT_EQ(img.size(), kDesc + 258u * 156 + 64 + 2);
    EXPECT_EQ(rd32(img, 24), 0x101u);
    EXPECT_EQ(std::string(img.begin(), img.begin() + 4), "ZFFW");
    // These 8 header bytes are the ones bootTransfer sends in its start command, after the guard
    // and the size.
    EXPECT_EQ(std::string(img.begin() + 16, img.begin() + 24), std::string("ZFBOOT\0\1", 8));
    const auto last = blockBytes(img, 156, true);
    ASSERT_EQ(last.size(), 66u);
    unsigned sum = 0;
    // The trailer is the 16-bit sum of the block's data bytes, stored low byte first.
    for (std::size_t i = 0; i < 64; ++i) sum += last[i];
    EXPECT_EQ(last[64] | (last[65] << 8), static_cast<int>(sum & 0xFFFF));
}

// ---- boot loader ----------------------------------------------------------------------------

TEST(SimBootLoader, AnswersOnlyItsOwnCommands) {
    Host h;
    // With firmware version 0, the opened simulator starts in the boot loader, as the next check
    // confirms.
    h.sim->setFirmwareVersion(0);
    h.sim->setInfoFlags(0x10);
    ASSERT_EQ(h.open(), 0);
    EXPECT_TRUE(h.sim->inBootLoader());
    h.send({0x01});
    const Frame f = h.reply(200);
    EXPECT_EQ(f.code, 5);  // not the counted block the application answers with
    ASSERT_EQ(f.data.size(), 8u);
    EXPECT_TRUE(f.checksumOk);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.data[static_cast<std::size_t>(i)], 0);
    // The flags come back XORed with infoFlagsMask, so XORing once more recovers the 0x10 that was
    // set.
    EXPECT_EQ((rd32(f.data, 4) ^ h.sim->secrets().infoFlagsMask), 0x10u);
    // Application commands are dropped without an answer; PING still answers.
    h.send({0x50, 0x40, 0x06, 0x05});
    // The four bytes sent draw back exactly one 0 byte, and nothing else before the line falls
    // silent.
    EXPECT_EQ(h.drain(), (std::vector<std::uint8_t>{0}));
}

// blockStatus ends at the first non-zero status. finalStatus stays -1 unless every block was
// accepted.
struct BootRun {
    std::vector<int> blockStatus;  // one per block sent
    int finalStatus = -1;
};

// Streams an image to the boot loader the way an update does, stopping at the first refusal.
BootRun bootTransfer(Host& h, const std::vector<std::uint8_t>& img, std::uint32_t guard,
                     std::uint32_t size) {
    // Sends 0x00 and discards the single byte of its answer. Then comes 0x03 with the guard, the
    // stated size and the image's 8 header bytes. The number of blocks sent comes from the image
    // itself, not from the size argument, so a wrong size still streams the real image.
    BootRun run;
    h.send({0x00});
    h.drain(1);
    h.send(cat({{0x03}, le32(guard), le32(size),
                std::vector<std::uint8_t>(img.begin() + 16, img.begin() + 24)}));
    for (std::size_t i = 0; i < blocksOf(img); ++i) {
        h.send(blockBytes(img, i, true));
        // byte() returns -1 on a 1700 ms time-out, and that also counts as a refusal and stops the
        // transfer.
        const int b = h.byte(1700);
        run.blockStatus.push_back(b);
        if (b != 0) {
            h.send({0x00});
            return run;
        }
    }
    run.finalStatus = h.byte(1200);
    return run;
}

TEST(SimBootLoader, UpdateComesBackInApplicationModeWithTheNewVersion) {
    Host h;
    h.sim->setFirmwareVersion(0);
    // The boot image version matches the version built into the image. The failure test does the
    // same with 0x0200 before its retry.
    h.sim->setBootImageVersion(0x0105);
    ASSERT_EQ(h.open(), 0);
    const auto img = makeSimFirmwareImage(0x0105, 40000, 11);
    const BootRun run = bootTransfer(h, img, h.sim->secrets().guardA, 40000);
    ASSERT_EQ(run.blockStatus.size(), 157u);
    for (int s : run.blockStatus) EXPECT_EQ(s, 0);
    EXPECT_EQ(run.finalStatus, 0);
    // After a successful update the controller leaves the bus and comes back in application mode.
    // INFO then answers with code 4 and the new version, and updatesCompleted counts one.
    waitForReturn(h);
    int code = 0;
    EXPECT_EQ(infoVersion(h, &code), 0x0105);
    EXPECT_EQ(code, 4);
    EXPECT_FALSE(h.sim->inBootLoader());
    EXPECT_EQ(h.sim->updatesCompleted(), 1);
}

TEST(SimBootLoader, FailedTransfersLeaveItInTheBootLoader) {
    // setup may change the simulator, the image bytes, the guard or the stated size before the
    // transfer runs.
    struct Case {
        const char* name;
        std::function<void(SimController&, std::vector<std::uint8_t>&, std::uint32_t&,
                           std::uint32_t&)>
            setup;
        std::size_t failingBlock;  // == blocks: all blocks taken, the final answer fails
        int status;
    };
    // The wrong guard, the wrong size and the foreign header are all refused at block 0, the first
    // status read. The damaged block passes blocks 0 to 4 and is refused at block 5.
    const Case cases[] = {
        {"refused block", [](SimController& s, auto&, auto&, auto&) {
             s.setFault(SimFault::RefuseUpdateBlock);
             s.setRefusedBlock(3, 0x05);
         }, 3, 0x05},
        {"wrong guard", [](SimController&, auto&, std::uint32_t& guard, auto&) { guard ^= 1; },
         0, kSimBootBadGuard},
        {"image too small", [](SimController&, auto&, auto&, std::uint32_t& size) {
             // A stated size of 1000 is far below the 40000 bytes of the streamed image.
             size = 1000;
         }, 0, kSimBootBadSize},
        {"damaged block", [](SimController&, std::vector<std::uint8_t>& img, auto&, auto&) {
             // Flips one bit at offset 17 inside block 5's data, so the stored trailer no longer
             // matches the data.
             img[kDesc + 258 * 5 + 17] ^= 0x40;
         }, 5, kSimBootBadTrailer},
        {"foreign boot header", [](SimController&, std::vector<std::uint8_t>& img, auto&, auto&) {
             // Byte 20 lies within header bytes 16 to 24, which the start command carries.
             img[20] ^= 0x01;
         }, 0, kSimBootBadImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.sim->setFirmwareVersion(0);
        ASSERT_EQ(h.open(), 0);
        auto img = makeSimFirmwareImage(0x0105, 40000, 5);
        std::uint32_t guard = h.sim->secrets().guardA;
        std::uint32_t size = 40000;
        c.setup(*h.sim, img, guard, size);
        const BootRun run = bootTransfer(h, img, guard, size);
        // 157 is the block count of a 40000-byte image. A failing block below it means the earlier
        // statuses plus the refused one were recorded.
        if (c.failingBlock < 157) {
            ASSERT_EQ(run.blockStatus.size(), c.failingBlock + 1);
            EXPECT_EQ(run.blockStatus.back(), c.status);
        } else {
            EXPECT_EQ(run.finalStatus, c.status);
        }
        // Still on the bus, still in the boot loader, ready to be asked again.
        h.clock.advance(1000);
        EXPECT_EQ(h.sim->deviceCount(), 1u);
        // Discards anything left over, such as the answer to the 0x00 that bootTransfer sends
        // after a refusal.
        h.drain(1);
        int code = 0;
        EXPECT_EQ(infoVersion(h, &code), 0);
        EXPECT_EQ(code, 5);
        // Faults are cleared so the refused-block setup does not hit the retry. 32768 bytes is
        // exactly 128 full blocks.
        h.sim->clearFaults();
        h.sim->setBootImageVersion(0x0200);
        const auto good = makeSimFirmwareImage(0x0200, 32768, 6);
        const BootRun again = bootTransfer(h, good, h.sim->secrets().guardA, 32768);
        EXPECT_EQ(again.finalStatus, 0);
        waitForReturn(h);
        EXPECT_EQ(infoVersion(h), 0x0200);
    }
}

// ---- application mode: staging and the flasher ----------------------------------------------

void writeArea1(Host& h, std::uint32_t addr, const std::vector<std::uint8_t>& data) {
    // Writes in pieces of at most 512 bytes, each carrying its address and length, and each must
    // be answered with code 0. An ASSERT failing here returns only from this helper, not from the
    // test.
    for (std::size_t off = 0; off < data.size(); off += 512) {
        const std::size_t n = std::min<std::size_t>(512, data.size() - off);
        h.send(cat({{0xA1, 1}, le32(static_cast<std::uint32_t>(addr + off)),
                    le32(static_cast<std::uint32_t>(n)),
                    std::vector<std::uint8_t>(data.begin() + static_cast<long>(off),
                                              data.begin() + static_cast<long>(off + n))}));
        ASSERT_EQ(h.reply().code, 0);
    }
}

void stageImage(Host& h, const std::vector<std::uint8_t>& img) {
    // The 2048-byte staging header holds the filler byte wherever nothing is copied. The
    // descriptor goes at the start, block i's trailer at 128 + 2 * i, and the trailerless block
    // data from 2048 on. For 33000 bytes that is 129 blocks, whose trailers fill offsets 128 to
    // 385.
    std::vector<std::uint8_t> staging(2048, 0x3C);
    std::copy(img.begin(), img.begin() + kDesc, staging.begin());
    for (std::size_t i = 0; i < blocksOf(img); ++i) {
        const auto b = blockBytes(img, i, true);
        staging[128 + 2 * i] = b[b.size() - 2];
        staging[129 + 2 * i] = b[b.size() - 1];
    }
    writeArea1(h, 0, staging);
    for (std::size_t i = 0; i < blocksOf(img); ++i)
        writeArea1(h, static_cast<std::uint32_t>(2048 + 256 * i), blockBytes(img, i, false));
}

// CONTROL_69, supply off, the flasher module; returns the acceptance byte and the ack word.
std::pair<int, int> startFlasher(Host& h) {
    h.send({0x69, 0x47, 0x00, 0x00});
    // The 44-byte header starts with 'D', 'L' and the payload length 2822, low byte first. The
    // payload then goes out in 11 pieces of 256 bytes and one of 6.
    std::vector<std::uint8_t> header(44, 0);
    header[0] = 'D';
    header[1] = 'L';
    header[2] = static_cast<std::uint8_t>(2822 & 0xFF);
    header[3] = static_cast<std::uint8_t>(2822 >> 8);
    h.send(cat({{0x9D}, header}));
    std::vector<std::uint8_t> payload(2822, 0xA5);
    for (std::size_t off = 0; off < payload.size(); off += 256)
        h.send(std::vector<std::uint8_t>(
            payload.begin() + static_cast<long>(off),
            payload.begin() + static_cast<long>(std::min<std::size_t>(off + 256, payload.size()))));
    const int accepted = h.byte(400);
    const int lo = h.byte(400);
    const int hi = h.byte(400);
    // The ack is -1 if either of its two bytes timed out. Otherwise it is assembled low byte
    // first.
    return {accepted, lo < 0 || hi < 0 ? -1 : (lo | (hi << 8))};
}

TEST(SimFlasher, StagedImageIsProgrammedAfterTheGuard) {
    Host h;
    h.sim->setFirmwareVersion(0x0100);
    ASSERT_EQ(h.open(), 0);
    const auto img = makeSimFirmwareImage(0x0101, 33000, 9);
    stageImage(h, img);
    // An accepted start answers 0 and the simulator's flasherAck value, and the supply reads 0 mV.
    const auto [accepted, ack] = startFlasher(h);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(ack, h.sim->secrets().flasherAck);
    EXPECT_EQ(h.sim->vccMillivolts(), 0);
    // guardB starts programming from the staged image. After the 0 status the controller drops off
    // the bus and returns with the staged version.
    h.send(le32(h.sim->secrets().guardB));
    EXPECT_EQ(h.byte(400), 0);
    waitForReturn(h);
    EXPECT_EQ(infoVersion(h), 0x0101);
}

TEST(SimFlasher, RefusesAWrongGuardOrABadStaging) {
    struct Case {
        const char* name;
        bool damageTrailer;
        std::uint32_t guardXor;
        int status;
    };
    const Case cases[] = {
        {"wrong guard", false, 0x100, kSimBootBadGuard},
        {"trailer does not match the staged block", true, 0, kSimBootBadTrailer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.sim->setFirmwareVersion(0x0100);
        ASSERT_EQ(h.open(), 0);
        const auto img = makeSimFirmwareImage(0x0101, 33000, 9);
        stageImage(h, img);
        // Zeroes the staged trailer of block 7, so it no longer matches block 7's staged data.
        if (c.damageTrailer) writeArea1(h, 128 + 2 * 7, {0x00, 0x00});
        // The acceptance and ack are not checked here, since the earlier test covers them.
        startFlasher(h);
        h.send(le32(h.sim->secrets().guardB ^ c.guardXor));
        EXPECT_EQ(h.byte(400), c.status);
        // After either refusal the device stays on the bus and keeps its old version, 0x0100.
        h.clock.advance(1000);
        EXPECT_EQ(h.sim->deviceCount(), 1u);
        EXPECT_EQ(infoVersion(h), 0x0100);
    }
}

}  // namespace
}  // namespace zf
