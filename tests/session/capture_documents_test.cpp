/*
 * Tests for opening and saving logic and scope captures: the native files with a 60-byte header,
 * an optional description, per-channel name descriptors, a "DB" mark, samples (packed when few
 * channels are used) and a closing remark stream, plus raw, text, VCD and CSV files chosen by
 * extension. Each fixture test runs against one Workbench whose RecorderPlatform records every
 * message, status text and file dialog and answers from the queues `answers` and `fileAnswers`.
 * Failed loads are checked by filling the logic buffer with sentinel content, taking a Snapshot,
 * loading and comparing with `unchanged`. Helpers read and patch file bytes directly, so damaged
 * or edited files are built from a freshly saved valid one.
 */
#include "session/capture_documents.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/data_dir.h"
#include "base/file_utils.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened yields an empty vector, since the iterator over a failed stream
// starts at its end.
Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first so a shorter write leaves no old tail; the ASSERT fails the test but returns
// only from this helper.
void writeAll(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good());
}

// Little-endian read of four bytes; the top byte is widened before the shift so that a byte of
// 0x80 or more does not shift into the sign bit of int. Example: bytes 59 02 00 00 give 0x259 =
// 601.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Little-endian write, lowest byte at `at`; the caller must make sure `at + 3` is inside the
// vector.
void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Header field offsets.
constexpr std::size_t kVersion = 4, kMode = 5, kDataType = 6, kChannels = 7, kRate = 12,
                      kReserved20 = 20, kDescLength = 32, kRecordLength = 36, kPackWidth = 40,
                      kRemarkBytes = 41;

// Everything a failed load must leave alone.
struct Snapshot {
    // The whole sample area, not just the record, so a write past the record length also shows.
    Bytes samples;
    Bytes remarks;
    // Record length and capacity are kept apart from the bytes because a load may change them
    // without touching the area.
    std::uint32_t recordLength;
    std::uint32_t capacity;
    // Names and flags follow the order of wb.channels, which `unchanged` relies on when it walks
    // both by index.
    std::vector<std::string> names;
    // Each entry packs `enabled` in bit 0 and `viewMark` in bit 1, so enabled 1 with viewMark 1
    // gives 3.
    std::vector<std::uint32_t> flags;
};

// All members live per test, so every test gets a fresh temporary directory and workbench.
class CaptureFileTest : public ::testing::Test {
protected:
    // Remarks are switched on and applied through settingsChanged, so saves write the remark
    // stream and loads read it unless a test turns it off.
    void SetUp() override {
        wb.startUp();
        wb.settings.showRemarks = 1;
        wb.settingsChanged();
    }

    std::string path(const std::string& name) const { return dir.file(name); }

    // Puts samples into the logic buffer as a record; the rest repeats the last one.
    void setLogic(const Bytes& samples) { setRecord(wb.logicBuffer, samples); }
    // The record length is set before extendLast is handed it, so the repetition starts right
    // after the given samples; clearAll first drops whatever an earlier record or remark left.
    static void setRecord(SampleBuffer& b, const Bytes& samples) {
        b.clearAll();
        b.writeSamples(0, samples);
        b.setRecordLength(static_cast<std::uint32_t>(samples.size()));
        b.extendLast(b.recordLength());
    }

    // Copies the first n bytes of the logic area; n must not exceed the area size.
    Bytes logicSamples(std::size_t n) const {
        return {wb.logicBuffer.sampleData(), wb.logicBuffer.sampleData() + n};
    }

    // The order of the braced values must match the field order of Snapshot; names and flags are
    // filled afterwards from every channel.
    Snapshot snapshot(const SampleBuffer& b) const {
        Snapshot s{{b.sampleData(), b.sampleData() + b.areaSize()},
                   {b.remarkData(), b.remarkData() + b.areaSize()},
                   b.recordLength(),
                   b.capacity(),
                   {},
                   {}};
        for (const auto& c : wb.channels) {
            s.names.push_back(c.name);
            s.flags.push_back(c.enabled | (c.viewMark << 1));
        }
        return s;
    }

    // Compares in place: the cut-file test runs this hundreds of times.
    bool unchanged(const Snapshot& s, const SampleBuffer& b) const {
        // Sizes are checked before the memcmp calls, so neither reads past a shorter area; the
        // remark copy was taken at the same areaSize as the samples, so the samples size check
        // covers it too.
        if (b.recordLength() != s.recordLength || b.capacity() != s.capacity ||
            s.samples.size() != b.areaSize() ||
            std::memcmp(s.samples.data(), b.sampleData(), s.samples.size()) != 0 ||
            std::memcmp(s.remarks.data(), b.remarkData(), s.remarks.size()) != 0)
            return false;
        // Assumes the channel list has the length it had when the snapshot was taken.
        for (std::size_t i = 0; i < wb.channels.size(); ++i) {
            const auto& c = wb.channels[i];
            if (c.name != s.names[i] || (c.enabled | (c.viewMark << 1)) != s.flags[i]) return false;
        }
        return true;
    }

    // A valid logic file: 700 samples with changes throughout, remarks, a description and
    // named channels.
    Bytes makeLogicFile(std::uint32_t channelCount, const std::string& name = "valid.rvd") {
        // Channel counts map to bits per sample: 0 or 1 gives 1, 2 gives 2, 3 or 4 give 4, and 5
        // or more use the whole byte. Masking each sample to that width keeps the values storable
        // in a packed file; for 3 channels the mask is 0xF.
        Bytes samples(700);
        const unsigned width = channelCount <= 1 ? 1 : channelCount == 2 ? 2 : 4;
        const unsigned mask = channelCount >= 5 ? 0xFF : (1u << width) - 1;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint8_t>((i * 37 + i / 3) & mask);
        setLogic(samples);
        // Remarks at samples 0 and 300 give the file its seven-byte remark stream checked in the
        // round-trip test.
        wb.logicBuffer.clearRemarks();
        wb.logicBuffer.setRemark(0, "AB");
        wb.logicBuffer.setRemark(300, "C");
        wb.settings.channelCount = channelCount;
        wb.files.description = "bench run";
        // Only channels 0 to 2 are changed from their defaults, so with fewer than three channels
        // in use some of these changes are not stored.
        wb.channels[0].name = "SCL";
        wb.channels[1].name = "SDA";
        wb.channels[1].viewMark = 1;
        wb.channels[2].enabled = 0;
        // The returned bytes are what the file holds on disk, ready to be damaged or compared.
        EXPECT_EQ(saveCapture(wb, CaptureKind::Logic, path(name), CaptureFormat::Native), 0);
        return readAll(path(name));
    }

    // Puts different content everywhere a load could write, so a change shows.
    void fillSentinel() {
        // XOR with the low index byte makes neighbouring samples differ, so a load that writes
        // only part of the area is still caught.
        SampleBuffer& b = wb.logicBuffer;
        for (std::uint32_t i = 0; i < b.capacity(); ++i) b.setSample(i, 0xA5 ^ (i & 0xFF));
        // 1234 differs from every record length these tests save, so an untouched length is
        // recognisable.
        b.setRecordLength(1234);
        b.clearRemarks();
        b.setRemark(5, "keep");
        // After the reset only channel 4 carries a non-default name, so a load that rewrites the
        // names shows.
        resetChannels(wb.channels);
        wb.channels[4].name = "kept";
    }

    // Members are built in declaration order: the directory and the recorder exist before `wb`,
    // whose constructor takes both.
    test::TempDir dir;
    RecorderPlatform ui;
    // pathsFor puts the workbench's own files under the test directory.
    Workbench wb{ui, pathsFor(dir.path())};
};

// Only the extension after the last path separator counts, and its meaning depends on the kind:
// .rvd is native only for logic, .rva only for scope, and VCD or CSV has no scope format.
TEST(CaptureFormatForName, ByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        CaptureKind kind;
        CaptureFormat format;
    };
    const Case cases[] = {
        {"a.rvd", CaptureKind::Logic, CaptureFormat::Native},
        {"/x/capture.RVD", CaptureKind::Logic, CaptureFormat::Native},
        {"a.rva", CaptureKind::Logic, CaptureFormat::None},
        {"a.RvA", CaptureKind::Scope, CaptureFormat::Native},
        {"a.rvd", CaptureKind::Scope, CaptureFormat::None},
        {"a.Raw", CaptureKind::Logic, CaptureFormat::Raw},
        {"a.TXT", CaptureKind::Scope, CaptureFormat::Text},
        {"a.vcd", CaptureKind::Logic, CaptureFormat::Vcd},
        {"a.CSV", CaptureKind::Logic, CaptureFormat::Csv},
        {"a.vcd", CaptureKind::Scope, CaptureFormat::None},
        {"dir.rvd/file", CaptureKind::Logic, CaptureFormat::None},
        {"noext", CaptureKind::Logic, CaptureFormat::None},
    };
    // The path is streamed with a failure so the failing case can be named.
    for (const Case& c : cases) EXPECT_EQ(formatForName(c.path, c.kind), c.format) << c.path;
}

// Logic open lists seven filters and scope save four; each starts with the combined or native
// filter and ends with a bare "*".
TEST(CaptureFilters, ParsedFromTheFilterText) {
    const auto open = openFilters(CaptureKind::Logic);
    ASSERT_EQ(open.size(), 7u);
    EXPECT_EQ(open[0].description, "All Supported Files");
    EXPECT_EQ(open[0].patterns,
              (std::vector<std::string>{"*.rvd", "*.raw", "*.txt", "*.vcd", "*.csv"}));
    // All files, extension or not.
    EXPECT_EQ(open.back().patterns, (std::vector<std::string>{"*"}));
    const auto save = saveFilters(CaptureKind::Scope);
    ASSERT_EQ(save.size(), 4u);
    EXPECT_EQ(save[0].description, "Scope Files");
    EXPECT_EQ(save[0].patterns, (std::vector<std::string>{"*.rva"}));
    EXPECT_EQ(save.back().patterns, (std::vector<std::string>{"*"}));
    EXPECT_EQ(openFilters(CaptureKind::Scope)[0].patterns,
              (std::vector<std::string>{"*.rva", "*.raw", "*.txt"}));
    EXPECT_EQ(exportFilters().size(), 2u);
}

// The first 600 samples alternate 0 and 1 and the rest are 0x5A, so the last change is at index
// 600 and the stored record is 601 samples long.
TEST_F(CaptureFileTest, SavesUpToTheLastChangeAndOpenRefillsTheTail) {
    Bytes samples(1000, 0x5A);
    for (std::size_t i = 0; i < 600; ++i) samples[i] = static_cast<std::uint8_t>(i & 1);
    setLogic(samples);
    // Data past the record is not part of the capture and must not lengthen the file.
    wb.logicBuffer.setSample(5000, 0x77);
    wb.settings.channelCount = 8;
    ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, path("a.rvd"), CaptureFormat::Native), 0);
    const Bytes file = readAll(path("a.rvd"));
    EXPECT_EQ(le32(file, kRecordLength), 601u);
    // 60 header bytes, eight default descriptors of 7 bytes each (a two-character name plus five
    // bytes), the two-byte "DB" mark and 601 unpacked samples; the description is empty here.
    EXPECT_EQ(file.size(), 60u + 8 * 7 + 2 + 601);

    wb.logicBuffer.clearAll();
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("a.rvd")), 0);
    EXPECT_EQ(wb.logicBuffer.recordLength(), 601u);
    // Positions 601 to 999 were never stored; they read 0x5A again because the load repeats the
    // last stored sample.
    EXPECT_EQ(logicSamples(1000), samples);
    // Even a position past the capacity reads the last recorded value.
    EXPECT_EQ(wb.logicBuffer.getSample(wb.logicBuffer.capacity() + 1023), 0x5A);
    EXPECT_TRUE(ui.messages.empty());
}

// Sample bytes are 601 times the pack width divided by eight, rounded up: width 1 gives 76, width
// 2 gives 151, width 4 gives 301; a width of 0 marks unpacked files of version 0x10 with 601
// bytes.
TEST_F(CaptureFileTest, PackWidthFollowsTheChannelCount) {
    struct Case {
        std::uint32_t channelCount;
        std::uint8_t version;
        std::uint8_t packWidth;
        std::uint8_t channels;
        std::size_t sampleBytes;  // for 601 samples
    };
    const Case cases[] = {
        {0, 0x11, 1, 0, 76},  {1, 0x11, 1, 1, 76},  {2, 0x11, 2, 2, 151}, {3, 0x11, 4, 3, 301},
        {4, 0x11, 4, 4, 301}, {5, 0x10, 0, 5, 601}, {8, 0x10, 0, 8, 601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channelCount);
        Bytes samples(601);
        // A pack width of 0 means one whole byte per sample.
        const unsigned mask = c.packWidth == 0 ? 0xFF : (1u << c.packWidth) - 1;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint8_t>((i * 7 + i / 5) & mask);
        // Flipping the low bit keeps the value inside every mask and forces a change at 600, so
        // each case stores exactly 601 samples.
        samples[600] = static_cast<std::uint8_t>(samples[599] ^ 1);  // the last change at 600
        setLogic(samples);
        wb.logicBuffer.clearRemarks();
        wb.settings.channelCount = c.channelCount;
        ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, path("p.rvd"), CaptureFormat::Native), 0);
        const Bytes file = readAll(path("p.rvd"));
        EXPECT_EQ(file[kVersion], c.version);
        EXPECT_EQ(file[kPackWidth], c.packWidth);
        EXPECT_EQ(file[kChannels], c.channels);
        std::size_t names = 0;
        // Only the channels in use get a descriptor of name plus five bytes; with no channels
        // there are none.
        for (std::uint32_t i = 0; i < c.channelCount; ++i) names += wb.channels[i].name.size() + 5;
        EXPECT_EQ(file.size(), 60 + names + 2 + c.sampleBytes);

        wb.logicBuffer.clearAll();
        ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("p.rvd")), 0);
        EXPECT_EQ(logicSamples(601), samples);
        // Far past the record the loaded buffer repeats sample 600.
        EXPECT_EQ(wb.logicBuffer.getSample(5000), samples[600]);
    }
}

// Saving what a load produced must give the same bytes, for packed widths 1, 2 and 4 as well as
// unpacked data.
TEST_F(CaptureFileTest, NativeFilesSurviveSaveLoadSaveByteForByte) {
    for (std::uint32_t channelCount : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(channelCount);
        const Bytes first = makeLogicFile(channelCount, "first.rvd");
        // The remark stream closes the file.
        const Bytes tail(first.end() - 7, first.end());
        EXPECT_EQ(tail, (Bytes{0x41, 0x42, 0x9F, 0xFF, 0x9F, 0x2B, 0x43}));
        // The remark byte count at offset 41 equals the seven-byte stream that ends the file.
        EXPECT_EQ(le32(first, kRemarkBytes), 7u);
        EXPECT_EQ(le32(first, kReserved20), 1u);
        // "bench run" is nine bytes; the stored length of 10 includes its NUL.
        EXPECT_EQ(le32(first, kDescLength), 10u);

        // Sentinel content and a different description make every field the load restores visible.
        fillSentinel();
        wb.files.description = "other";
        ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("first.rvd")), 0);
        EXPECT_EQ(wb.channels[0].name, "SCL");
        // Only the channels in use are stored.
        EXPECT_EQ(wb.channels[1].viewMark, channelCount > 1 ? 1u : 0u);
        EXPECT_EQ(wb.channels[2].enabled, channelCount > 2 ? 0u : 1u);
        EXPECT_EQ(wb.files.description, "bench run");
        EXPECT_EQ(wb.logicBuffer.remarkText(0), "AB");
        EXPECT_EQ(wb.logicBuffer.remarkText(5), "");  // the old remark went with the clear
        ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, path("second.rvd"), CaptureFormat::Native),
                  0);
        // Any field not restored by the load would change these bytes.
        EXPECT_EQ(readAll(path("second.rvd")), first);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// The saved file loses exactly the seven remark bytes and records a count of 0; a load with
// remarks hidden reads none back even from a file that has them.
TEST_F(CaptureFileTest, RemarksAreNeitherSavedNorLoadedWhileHidden) {
    const Bytes withRemarks = makeLogicFile(8);
    wb.settings.showRemarks = 0;
    wb.settingsChanged();
    ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, path("plain.rvd"), CaptureFormat::Native), 0);
    const Bytes plain = readAll(path("plain.rvd"));
    EXPECT_EQ(le32(plain, kRemarkBytes), 0u);
    EXPECT_EQ(plain.size(), withRemarks.size() - 7);

    wb.logicBuffer.clearRemarks();
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("valid.rvd")), 0);
    EXPECT_EQ(wb.logicBuffer.remarksEnd(), 0u);
}

// A native file is recognised by the four-byte magic, not by the name: copied under .raw its bytes
// load as plain samples.
TEST_F(CaptureFileTest, NativeNameIgnoresCaseAndACopyNamedRawLoadsAsSamples) {
    const Bytes file = makeLogicFile(8, "capture.RVD");
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'R', 'V', 'D', 0}));
    writeAll(path("capture.raw"), file);

    wb.settings.channelCount = 2;
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("capture.raw")), 0);
    // The whole file, header included, becomes the record, one byte per sample.
    EXPECT_EQ(wb.logicBuffer.recordLength(), file.size());
    EXPECT_EQ(logicSamples(file.size()), file);
    // A raw load raises the channel count from 2 to 8, clears the description and records an
    // unpacked header with the file length.
    EXPECT_EQ(wb.settings.channelCount, 8u);
    EXPECT_EQ(wb.files.description, "");
    EXPECT_EQ(wb.files.logicHeader.recordLength, file.size());
    EXPECT_EQ(wb.files.logicHeader.packWidth, 0);

    // A native name over content without the magic is raw too.
    writeAll(path("other.rvd"), Bytes{1, 2, 3, 4, 5});
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("other.rvd")), 0);
    EXPECT_EQ(logicSamples(5), (Bytes{1, 2, 3, 4, 5}));
}

// The header still reports all 40000 samples while the buffer receives the first 32768 after an
// Ok/Cancel question.
TEST_F(CaptureFileTest, LongRawFileAsksAndLoadsTheFirst32768OnOk) {
    Bytes raw(40000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i / 7);
    writeAll(path("long.raw"), raw);

    CaptureHeader header{};
    // No answer is queued; the load still goes on and fills the first 32768 samples.
    ASSERT_EQ(loadCapture(wb, CaptureKind::Logic, path("long.raw"), wb.logicBuffer, header), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "File too large,continue?");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(header.recordLength, 40000u);
    EXPECT_EQ(logicSamples(32768), Bytes(raw.begin(), raw.begin() + 32768));
}

// The window opens long captures whole: the buffer grows, the recording buffer size stays.
TEST_F(CaptureFileTest, WindowOpensALongRawFileWhole) {
    // Three million samples, far past the 32768-sample recording size, load without any question.
    Bytes raw(3'000'000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i / 7);
    writeAll(path("long.raw"), raw);

    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("long.raw")), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(wb.logicBuffer.recordLength(), raw.size());
    EXPECT_GE(wb.logicBuffer.capacity(), raw.size());
    EXPECT_EQ(logicSamples(raw.size()), raw);
    // Growing the buffer for a load leaves the configured buffer size at 32768.
    EXPECT_EQ(wb.settings.bufferSize, 32768u);
}

TEST_F(CaptureFileTest, LongFileOnCancelFailsAndKeepsTheCapture) {
    // A native file claiming more samples than the window takes without asking.
    makeLogicFile(8);
    Bytes file = readAll(path("valid.rvd"));
    putLe32(file, kRecordLength, kOpenMaxSamples + 1);
    writeAll(path("long.rvd"), file);
    fillSentinel();
    const Snapshot before = snapshot(wb.logicBuffer);
    wb.files.description = "old";
    ui.answers.push_back(MsgResult::Cancel);
    // Cancel returns 1 and leaves the buffer, but the description still ends up empty, as the next
    // checks show.
    EXPECT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("long.rvd")), 1);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"File too large,continue?"});
    EXPECT_TRUE(unchanged(before, wb.logicBuffer));
    EXPECT_EQ(wb.files.description, "");
}

// Another program shortens the file while it is read (here: while the length question is
// open): the load ends with the read error instead of SIGBUS, and the half-read capture is
// neither kept as that file nor left named so that a save would write it over one. Run in a
// child process, so that a missing guard ends only the child.
TEST_F(CaptureFileTest, FileShortenedWhileReadIsAReadErrorNotACrash) {
    // The threadsafe style starts the child by running the test binary anew rather than forking a
    // process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeAll(path("long.raw"), Bytes(1u << 20, 0x5a));
    // The scope buffer holds 300 samples of 3 so that a failed load that left old data would show
    // at sample 100.
    setRecord(wb.scopeBuffer, Bytes(300, 3));
    wb.files.scopeDocument = path("old.rva");
    wb.files.scopeFileName = path("old.rva");
    // Shrinking the file from 1 MiB to 4096 bytes while the question is shown means the length
    // check has passed before the samples turn out to be missing.
    ui.onMessage = [&](std::string_view text) {
        if (text == "File too large,continue?")
            std::filesystem::resize_file(path("long.raw"), 4096);
    };
    const auto openAndCheck = [&] {
        const int rc = openCaptureFile(wb, CaptureKind::Scope, path("long.raw"));
        const std::vector<std::string> expected{"File too large,continue?", "Error read file"};
        // A failed load must leave an empty scope record reading 0 and clear both the document and
        // the save name, so that Save cannot write the half-read data over old.rva.
        const bool ok = rc == 1 && ui.messageTexts() == expected &&
                        wb.scopeBuffer.recordLength() == 0 && wb.scopeBuffer.getSample(100) == 0 &&
                        wb.files.scopeDocument.empty() && wb.files.scopeFileName.empty();
        // _Exit ends the child at once with the result as its exit code, skipping destructors and
        // test framework teardown in the child.
        std::_Exit(ok ? 0 : 1);
    };
    // The empty pattern accepts any error output; only the exit code decides.
    EXPECT_EXIT(openAndCheck(), ::testing::ExitedWithCode(0), "");
}

// Storage that runs out past a size: a long capture cannot be had.
class SmallMemoryBuffer : public SampleBuffer {
public:
    using SampleBuffer::SampleBuffer;

protected:
    // Requests above 100000 bytes fail and smaller ones go to the base class, so a 32768 buffer
    // can be created but not grown to 500000.
    Bytes allocateBytes(std::size_t count) override {
        if (count > 100000) return nullptr;
        return SampleBuffer::allocateBytes(count);
    }
};

TEST_F(CaptureFileTest, LongFileWithoutMemoryIsReportedAndKeepsTheCapture) {
    writeAll(path("long.raw"), Bytes(500000, 9));
    // Built directly rather than from the workbench, so only this buffer sees the allocation
    // limit.
    SmallMemoryBuffer buffer;
    buffer.create(32768);
    buffer.setSample(5, 0x42);
    buffer.setRecordLength(100);
    CaptureHeader header{};
    // The limit of kOpenMaxSamples lets the load try to grow the buffer instead of asking, so the
    // failure comes from allocation.
    EXPECT_EQ(
        loadCapture(wb, CaptureKind::Logic, path("long.raw"), buffer, header, kOpenMaxSamples), 1);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Error Memory allocation!"});
    // Capacity, the sample at 5 and the record length of 100 all survive the failed allocation.
    EXPECT_EQ(buffer.capacity(), 32768u);
    EXPECT_EQ(buffer.getSample(5), 0x42);
    EXPECT_EQ(buffer.recordLength(), 100u);
}

// A limit of 1 << 20 samples exceeds the 40000 in the file, so the buffer grows from 1024 to
// exactly 40000 with no question.
TEST_F(CaptureFileTest, LargerSampleLimitGrowsTheBufferWithoutAsking) {
    Bytes raw(40000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i % 251);
    writeAll(path("long.raw"), raw);
    SampleBuffer buffer;
    buffer.create(1024);
    CaptureHeader header{};
    ASSERT_EQ(loadCapture(wb, CaptureKind::Logic, path("long.raw"), buffer, header, 1u << 20), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(buffer.capacity(), 40000u);
    EXPECT_EQ(header.recordLength, 40000u);
    EXPECT_EQ(Bytes(buffer.sampleData(), buffer.sampleData() + 40000), raw);
}

TEST_F(CaptureFileTest, PackedFileLongerThanTheBufferExpandsWhatFits) {
    // 100000 one-bit samples: 12500 bytes of 0b10110010.
    makeLogicFile(1);
    Bytes file = readAll(path("valid.rvd"));
    // 60 header bytes, the 10-byte description, one descriptor "SCL" of 3 + 5 bytes and the
    // two-byte "DB": 80 bytes kept before the new samples.
    const std::size_t headerPart = 60 + 10 + (3 + 5) * 1 + 2;
    file.resize(headerPart);
    putLe32(file, kRecordLength, 100000);
    // The remark stream was cut off with the old samples, so its count is set to 0.
    putLe32(file, kRemarkBytes, 0);
    file.insert(file.end(), 12500, 0xB2);
    writeAll(path("big.rvd"), file);

    // The window opens it whole; a load limited to 32768 asks and expands what fits.
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("big.rvd")), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(wb.logicBuffer.recordLength(), 100000u);
    // Bits of 0xB2 taken from the lowest first; sample p reads bit p % 8, so 20001 gives bit 1 = 1
    // and 99999 gives bit 7 = 1.
    const std::uint8_t bits[8] = {0, 1, 0, 0, 1, 1, 0, 1};
    for (std::uint32_t p : {0u, 1u, 7u, 12500u, 20001u, 32767u, 99999u})
        EXPECT_EQ(wb.logicBuffer.getSample(p), bits[p % 8]) << p;
    SampleBuffer small;
    small.create(32768);
    CaptureHeader header{};
    // Without a larger limit the load asks and then expands only the first 32768 of the 100000
    // samples.
    ASSERT_EQ(loadCapture(wb, CaptureKind::Logic, path("big.rvd"), small, header), 0);
    EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{"File too large,continue?"}));
    EXPECT_EQ(small.capacity(), 32768u);
    for (std::uint32_t p : {0u, 1u, 7u, 12500u, 20001u, 32767u})
        EXPECT_EQ(small.getSample(p), bits[p % 8]) << p;
}

// A record length of 0xFFFFFFFF passes the question and then fails at reading the samples that are
// not there.
TEST_F(CaptureFileTest, HugeCountWithoutTheSamplesIsAReadErrorAfterOk) {
    makeLogicFile(8);
    Bytes file = readAll(path("valid.rvd"));
    putLe32(file, kRecordLength, 0xFFFFFFFF);
    writeAll(path("huge.rvd"), file);
    fillSentinel();
    const Snapshot before = snapshot(wb.logicBuffer);
    EXPECT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("huge.rvd")), 1);
    EXPECT_EQ(ui.messageTexts(),
              (std::vector<std::string>{"File too large,continue?", "Error read file"}));
    // The failed read must not leave the partly filled buffer behind.
    EXPECT_TRUE(unchanged(before, wb.logicBuffer));
}

TEST_F(CaptureFileTest, MalformedFilesFailAndKeepTheCapture) {
    // The valid 8-channel file: header, "bench run\0", 8 descriptors ("SCL", "SDA", "C3".."C8"),
    // "DB", 700 samples, 7 remark bytes.
    const Bytes valid = makeLogicFile(8);
    // The description ends at 70; "SCL" and "SDA" take 8 bytes each and "C3" to "C8" 7 each, so
    // "DB" starts at 70 + 16 + 42 = 128.
    const std::size_t names = 70, dbAt = names + 8 + 8 + 6 * 7;
    ASSERT_EQ(valid[dbAt], 'D');
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
        MsgIcon icon;
    };
    // Header and layout faults show "Header size error!", "Unsupported file version" or "Too many
    // channels unsupported!" with an error icon; faults in samples or remarks show "Error read
    // file" with no icon. The description of size minus 59 bytes starts at 60 and would end one
    // byte past the file; names + 3 cuts right after "SCL", before its NUL; names + 6 keeps the
    // NUL and two more bytes; 800 samples are claimed where 700 are stored.
    const Case cases[] = {
        {"header cut short", [](Bytes& b) { b.resize(59); }, "Header size error!", MsgIcon::Error},
        {"magic only", [](Bytes& b) { b.resize(3); }, "Header size error!", MsgIcon::Error},
        {"version 0x12", [](Bytes& b) { b[kVersion] = 0x12; }, "Unsupported file version",
         MsgIcon::Error},
        {"pack width 3", [](Bytes& b) { b[kVersion] = 0x11, b[kPackWidth] = 3; },
         "Unsupported file version", MsgIcon::Error},
        {"nine channels", [](Bytes& b) { b[kChannels] = 9; }, "Too many channels unsupported!",
         MsgIcon::Error},
        {"description length huge", [](Bytes& b) { putLe32(b, kDescLength, 0xFFFFFFFF); },
         "Header size error!", MsgIcon::Error},
        {"description past the end",
         [](Bytes& b) { putLe32(b, kDescLength, static_cast<std::uint32_t>(b.size() - 59)); },
         "Header size error!", MsgIcon::Error},
        {"name without its NUL", [](Bytes& b) { b.resize(names + 3); }, "Header size error!",
         MsgIcon::Error},
        {"flags cut off", [](Bytes& b) { b.resize(names + 6); }, "Header size error!",
         MsgIcon::Error},
        {"DB missing", [](Bytes& b) { b[dbAt + 1] = 'X'; }, "Header size error!", MsgIcon::Error},
        {"DB cut off", [](Bytes& b) { b.resize(dbAt + 1); }, "Header size error!", MsgIcon::Error},
        {"samples cut off", [](Bytes& b) { putLe32(b, kRecordLength, 800); }, "Error read file",
         MsgIcon::None},
        {"remarks past the end", [](Bytes& b) { putLe32(b, kRemarkBytes, 8); }, "Error read file",
         MsgIcon::None},
        {"remarks end in a lone escape", [](Bytes& b) { b.back() = 0x9F; }, "Error read file",
         MsgIcon::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = valid;
        c.damage(file);
        writeAll(path("bad.rvd"), file);
        fillSentinel();
        const Snapshot before = snapshot(wb.logicBuffer);
        // Settings are compared byte for byte, so a failed load may not touch any of them.
        const SettingsRecord settings = wb.settings;
        ui.messages.clear();
        EXPECT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("bad.rvd")), 1);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(ui.messages[0].icon, c.icon);
        EXPECT_TRUE(unchanged(before, wb.logicBuffer));
        EXPECT_EQ(std::memcmp(&settings, &wb.settings, sizeof settings), 0);
        // A failed load leaves the description empty whatever the damage.
        EXPECT_EQ(wb.files.description, "");
        // No status text means no "Load file" line is shown for a failed load.
        EXPECT_TRUE(ui.statusTexts.empty());
    }
}

TEST_F(CaptureFileTest, EveryCutOfAValidFileFailsCleanly) {
    for (std::uint32_t channelCount : {2u, 8u}) {
        const Bytes valid = makeLogicFile(channelCount);
        // A failed load changes nothing, so one setting-up serves every cut.
        fillSentinel();
        const Snapshot before = snapshot(wb.logicBuffer);
        // Every prefix from empty up to one byte short of the whole file must fail with one of the
        // two messages.
        for (std::size_t length = 0; length < valid.size(); ++length) {
            SCOPED_TRACE(testing::Message() << channelCount << " channels, " << length << " bytes");
            writeAll(path("cut.rvd"), Bytes(valid.begin(), valid.begin() + length));
            ui.messages.clear();
            ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("cut.rvd")), 1);
            ASSERT_EQ(ui.messages.size(), 1u);
            const std::string& text = ui.messages[0].text;
            EXPECT_TRUE(text == "Header size error!" || text == "Error read file") << text;
            // ASSERT stops at the first cut that changed the buffer, since later cuts would
            // compare against altered content.
            ASSERT_TRUE(unchanged(before, wb.logicBuffer));
        }
    }
}

TEST_F(CaptureFileTest, WrongDataTypeWarnsAndLoads) {
    Bytes file = makeLogicFile(8);
    // Data type 2 in a logic file only warns; the load still returns 0.
    file[kDataType] = 2;
    writeAll(path("t.rvd"), file);
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("t.rvd")), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unknown data type");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
}

TEST_F(CaptureFileTest, LoadedChannelNamesAreCapped) {
    makeLogicFile(1);
    Bytes file = readAll(path("valid.rvd"));
    const std::size_t at = 60 + 10;  // the first name, after the description
    // 63 ASCII bytes, then a two-byte character, then 5000 more bytes, replacing "SCL" at offset
    // 70; the NUL after the old name is kept.
    const std::string longName = std::string(63, 'n') + "\xC3\xA9" + std::string(5000, 'x');
    file.erase(file.begin() + at, file.begin() + at + 3);  // "SCL"
    file.insert(file.begin() + at, longName.begin(), longName.end());
    writeAll(path("names.rvd"), file);
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("names.rvd")), 0);
    // Cut before the two-byte character rather than through it.
    EXPECT_EQ(wb.channels[0].name, std::string(63, 'n'));
    EXPECT_LE(wb.channels[0].name.size(), kMaxChannelNameBytes);
}

TEST_F(CaptureFileTest, OpenTakesSettingsFromTheFile) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t expectRate;
    };
    // A rate of 0 loads as 1 and 9000000 as 5000000, while 250000 is taken as it is.
    for (const Case c : {Case{0, 1}, Case{9000000, 5000000}, Case{250000, 250000}}) {
        makeLogicFile(2);
        Bytes file = readAll(path("valid.rvd"));
        putLe32(file, kRate, c.rate);
        file[kMode] = 3;
        writeAll(path("s.rvd"), file);
        wb.settings.channelCount = 1;
        wb.settings.captureMode = 0x100;
        wb.settings.bufferSize = 256;
        // Capture mode comes from the mode byte, the channel count rises from 1 to 2 and the
        // buffer size is set to the file's record length.
        ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("s.rvd")), 0);
        EXPECT_EQ(wb.settings.logicRate, c.expectRate);
        EXPECT_EQ(wb.settings.captureMode, 3u);
        EXPECT_EQ(wb.settings.channelCount, 2u);
        EXPECT_EQ(wb.settings.bufferSize, le32(file, kRecordLength));
    }
    // The channel count is never lowered; a raw file keeps the capture mode in effect.
    wb.settings.channelCount = 6;
    // The file stores 2 channels but the count stays at 6.
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("s.rvd")), 0);
    EXPECT_EQ(wb.settings.channelCount, 6u);
    wb.settings.captureMode = 2;
    writeAll(path("r.raw"), Bytes(10, 1));
    // The raw file keeps capture mode 2 and the rate left from the last case, and still raises the
    // channel count to 8.
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("r.raw")), 0);
    EXPECT_EQ(wb.settings.captureMode, 2u);
    EXPECT_EQ(wb.settings.logicRate, 250000u);
    EXPECT_EQ(wb.settings.channelCount, 8u);

    // The status line shows only the file name, and the directory is remembered in normalised
    // form.
    EXPECT_EQ(ui.statusTexts.back(), "Load file: r.raw");
    EXPECT_EQ(wb.files.rememberedDir,
              std::filesystem::path(dir.path()).lexically_normal().string());
    // The recent list puts the latest open first, with s.rvd behind it.
    EXPECT_EQ(wb.profile.recentFiles().front(), path("r.raw"));
    EXPECT_EQ(wb.profile.recentFiles()[1], path("s.rvd"));
}

TEST_F(CaptureFileTest, OpenCommandAsksForAFile) {
    writeAll(path("o.raw"), Bytes{9, 8, 7});
    // No file answer is queued, so the dialog counts as cancelled and 1 is returned.
    EXPECT_EQ(openCapture(wb, CaptureKind::Logic), 1);  // cancelled
    ui.fileAnswers.push_back(path("o.raw"));
    ASSERT_EQ(openCapture(wb, CaptureKind::Logic), 0);
    EXPECT_EQ(logicSamples(3), (Bytes{9, 8, 7}));
    ui.fileAnswers.push_back(path("missing.rvd"));
    EXPECT_EQ(openCapture(wb, CaptureKind::Logic), 1);
    // Open errors put a colon after "Error open file", unlike the save errors later in this file.
    EXPECT_EQ(ui.messageTexts().back(),
              "Error open file:\n" + path("missing.rvd") + ": No such file or directory");
    EXPECT_EQ(ui.messages.back().icon, MsgIcon::Error);
}

// After an open the file name for Save stays empty, so saveCurrent returns 1 and the opened file
// keeps its bytes despite the edited sample.
TEST_F(CaptureFileTest, SaveAfterOpenWritesNothing) {
    const Bytes file = makeLogicFile(8);
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("valid.rvd")), 0);
    wb.logicBuffer.setSample(0, 0xFF);
    EXPECT_EQ(saveCurrent(wb, CaptureKind::Logic), 1);
    EXPECT_EQ(readAll(path("valid.rvd")), file);
    EXPECT_EQ(wb.files.logicFileName, "");
}

TEST_F(CaptureFileTest, SaveAsCompletesTheNameAndAsksBeforeReplacing) {
    setLogic({1, 2, 3});
    wb.settings.channelCount = 8;
    ui.fileAnswers.push_back(path("plain"));
    // The bare name "plain" gets the native extension, and that full name becomes the save name.
    ASSERT_EQ(saveCaptureAs(wb, CaptureKind::Logic), 0);
    EXPECT_EQ(wb.files.logicFileName, path("plain.rvd"));
    EXPECT_EQ(wb.files.rememberedDir,
              std::filesystem::path(dir.path()).lexically_normal().string());
    EXPECT_EQ(readAll(path("plain.rvd"))[0], 'R');
    EXPECT_TRUE(ui.messages.empty());

    // A text name holds the bare samples.
    ASSERT_EQ(saveCaptureAsPath(wb, CaptureKind::Logic, path("name.txt")), 0);
    EXPECT_EQ(readAll(path("name.txt")), (Bytes{1, 2, 3}));

    // The existing file is kept on No and replaced on Yes; Save then writes to the new name.
    setLogic({4, 5});
    ui.answers.push_back(MsgResult::No);
    // No keeps the old file and returns 1; the question uses Yes/No buttons.
    EXPECT_EQ(saveCaptureAsPath(wb, CaptureKind::Logic, path("name.txt")), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              path("name.txt") + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(readAll(path("name.txt")), (Bytes{1, 2, 3}));
    ui.answers.push_back(MsgResult::Yes);
    ASSERT_EQ(saveCaptureAsPath(wb, CaptureKind::Logic, path("name.txt")), 0);
    EXPECT_EQ(readAll(path("name.txt")), (Bytes{4, 5}));
    setLogic({6, 6, 7});
    // After Save As to name.txt, Save writes there without asking.
    ASSERT_EQ(saveCurrent(wb, CaptureKind::Logic), 0);
    EXPECT_EQ(readAll(path("name.txt")), (Bytes{6, 6, 7}));
}

TEST_F(CaptureFileTest, SaveErrors) {
    setLogic({1, 2, 3});
    const std::string nowhere = path("missing/x.rvd");
    // A missing directory fails at opening the file, with the system error text and an error icon.
    EXPECT_EQ(saveCapture(wb, CaptureKind::Logic, nowhere, CaptureFormat::Native), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error open file\n" + nowhere + ": No such file or directory");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);

    // A link is never written through: the file it points to stays as it was.
    writeAll(path("target.raw"), Bytes{7});
    ASSERT_EQ(::symlink(path("target.raw").c_str(), path("link.rvd").c_str()), 0);
    ui.messages.clear();
    // Saving through a symbolic link is refused, and the file it points to keeps its single byte.
    EXPECT_EQ(saveCapture(wb, CaptureKind::Logic, path("link.rvd"), CaptureFormat::Native), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "Error open file\n" + path("link.rvd") + ": a symbolic link; not written through it");
    EXPECT_EQ(readAll(path("target.raw")), Bytes{7});

    // A write that fails half way leaves the previous file as it was.
    Bytes big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    setLogic(big);
    writeAll(path("old.raw"), Bytes{42});
    ui.messages.clear();
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of ending
    // the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = saveCapture(wb, CaptureKind::Logic, path("old.raw"), CaptureFormat::Raw);
    // The limit and handler are restored before any EXPECT, so the test output is not limited too.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Error write file\n" + path("old.raw") + ": File too large");
    // Write errors carry no icon, unlike open errors.
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(readAll(path("old.raw")), Bytes{42});
    // No temporary file of the save may remain in the directory after the failure.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(isSaveTemporaryName(e.path().filename().string())) << e.path();
}

// Scope files store the scope buffer with the scope rate and no remarks or channel descriptors.
TEST_F(CaptureFileTest, ScopeFilesUseTheScopeBufferAndRate) {
    Bytes samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i);
    setRecord(wb.scopeBuffer, samples);
    wb.scopeBuffer.setRemark(3, "not stored");
    wb.settings.scopeRate = 20000;
    // Two channels would pack a logic file; the scope file still uses whole bytes.
    wb.settings.channelCount = 2;  // scope files never pack
    wb.settings.captureMode = 0;
    wb.files.description = "d";
    ui.fileAnswers.push_back(path("wave"));
    ASSERT_EQ(saveCaptureAs(wb, CaptureKind::Scope), 0);
    EXPECT_EQ(wb.files.scopeFileName, path("wave.rva"));
    EXPECT_EQ(wb.files.logicFileName, "");
    const Bytes file = readAll(path("wave.rva"));
    // 60 header bytes, the description "d" with its NUL, the "DB" mark and 300 samples.
    ASSERT_EQ(file.size(), 60u + 2 + 2 + 300);
    // Magic 'R','V','A',0, version 0x11, mode 0, data type 2 and one channel, matching the offsets
    // kVersion to kChannels.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{'R', 'V', 'A', 0, 0x11, 0, 2, 1}));
    EXPECT_EQ(le32(file, kRate), 20000u);
    EXPECT_EQ(file[kPackWidth], 0);
    EXPECT_EQ(le32(file, kRemarkBytes), 0u);
    EXPECT_EQ(Bytes(file.begin() + 62, file.begin() + 64), (Bytes{'D', 'B'}));

    const Snapshot logic = snapshot(wb.logicBuffer);
    wb.scopeBuffer.clearAll();
    wb.settings.scopeRate = 1;
    wb.settings.logicRate = 777;
    // Loading a scope file sets the scope rate only, leaving the logic rate, channel count and
    // logic buffer as they were.
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Scope, path("wave.rva")), 0);
    EXPECT_EQ(wb.scopeBuffer.recordLength(), 300u);
    EXPECT_EQ(Bytes(wb.scopeBuffer.sampleData(), wb.scopeBuffer.sampleData() + 300), samples);
    EXPECT_EQ(wb.settings.scopeRate, 20000u);
    EXPECT_EQ(wb.settings.logicRate, 777u);
    EXPECT_EQ(wb.settings.channelCount, 2u);
    EXPECT_TRUE(unchanged(logic, wb.logicBuffer));
    EXPECT_TRUE(ui.messages.empty());

    // A logic file is no scope file: the scope reads it as raw samples.
    writeAll(path("logic.rvd"), makeLogicFile(8));
    // The .rvd content has no scope magic, so its bytes load raw and the first sample is 'R'.
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Scope, path("logic.rvd")), 0);
    EXPECT_EQ(wb.scopeBuffer.getSample(0), 'R');
    // A scope file with the logic data type warns and still loads.
    Bytes typed = file;
    // Data type 1 in a scope file gives only the warning; no other message was recorded since the
    // earlier check.
    typed[kDataType] = 1;
    writeAll(path("typed.rva"), typed);
    ASSERT_EQ(openCaptureFile(wb, CaptureKind::Scope, path("typed.rva")), 0);
    EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{"Unknown data type"}));
}

// The exchange formats go through the same open and save as the native ones.
TEST_F(CaptureFileTest, ExchangeFilesOpenAndSaveByExtension) {
    Bytes samples(300);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i / 7);
    wb.settings.channelCount = 8;
    wb.settings.logicRate = 100000;
    // Each format is saved, overwritten with sentinel data and opened again, and must return the
    // 300 samples and the first channel's name.
    for (const char* ext : {"vcd", "csv"}) {
        SCOPED_TRACE(ext);
        setLogic(samples);
        wb.channels[0].name = "clk";
        const std::string file = path(std::string("x.") + ext);
        ASSERT_EQ(saveCapture(wb, CaptureKind::Logic, file, formatForName(file)), 0);
        fillSentinel();
        ASSERT_EQ(openCaptureFile(wb, CaptureKind::Logic, file), 0);
        EXPECT_TRUE(ui.messages.empty());
        ASSERT_EQ(wb.logicBuffer.recordLength(), 300u);
        EXPECT_EQ(logicSamples(300), samples);
        EXPECT_EQ(wb.channels[0].name, "clk");
        // An open sets the document name and puts the file first in the recent list.
        EXPECT_EQ(wb.files.logicDocument, file);
        EXPECT_EQ(wb.profile.recentFiles().front(), file);
    }
}

TEST_F(CaptureFileTest, LongExchangeFileAsksAndCancelKeepsTheCapture) {
    // 40000 samples at 1 kHz (the dump's own rate: a change every millisecond): longer than a
    // load takes without asking, though not longer than the window's Open takes.
    std::string vcd = "$timescale 1 ms $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
    // One toggle per millisecond for 40000 timestamps, then a closing timestamp at 40000 that ends
    // the last sample.
    for (int t = 0; t < 40000; ++t)
        vcd += "#" + std::to_string(t) + "\n" + (t % 2 ? "1!" : "0!") + "\n";
    vcd += "#40000\n";
    writeAll(path("long.vcd"), Bytes(vcd.begin(), vcd.end()));
    wb.settings.logicRate = 250000;  // the dump's time stamps give the rate, not this
    fillSentinel();
    const Snapshot before = snapshot(wb.logicBuffer);
    ui.answers.push_back(MsgResult::Cancel);
    CaptureHeader header{};
    // Cancel on the question returns 1 and leaves the sentinel buffer.
    EXPECT_EQ(loadCapture(wb, CaptureKind::Logic, path("long.vcd"), wb.logicBuffer, header), 1);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"File too large,continue?"});
    EXPECT_TRUE(unchanged(before, wb.logicBuffer));
    ui.answers.push_back(MsgResult::Ok);
    EXPECT_EQ(loadCapture(wb, CaptureKind::Logic, path("long.vcd"), wb.logicBuffer, header), 0);
    // Ok loads only kLoadSamplesWithoutAsking samples.
    EXPECT_EQ(header.recordLength, kLoadSamplesWithoutAsking);
    // The window's Open takes it whole without asking.
    ui.messages.clear();
    EXPECT_EQ(openCaptureFile(wb, CaptureKind::Logic, path("long.vcd")), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(wb.logicBuffer.recordLength(), 40000u);
    // The rate comes from the 1 ms timescale: 1000 samples per second.
    EXPECT_EQ(wb.settings.logicRate, 1000u);
}

TEST(CaptureDocument, TitleNamesTheFileAndMarksAChange) {
    struct Case {
        const char* document;
        bool modified;
        const char* title;
    };
    // Without a document the title is the program name alone, or "Untitled" when modified;
    // otherwise only the file name, with an asterisk when modified, followed by an em dash and the
    // program name.
    const Case cases[] = {
        {"", false, "ZFTOOL"},
        {"", true, "Untitled* \u2014 ZFTOOL"},
        {"/data/run 1.rvd", false, "run 1.rvd \u2014 ZFTOOL"},
        {"/data/run 1.rvd", true, "run 1.rvd* \u2014 ZFTOOL"},
    };
    for (const Case& c : cases) EXPECT_EQ(documentTitle(c.document, c.modified), c.title);
}

TEST_F(CaptureFileTest, ChangedCaptureIsOfferedForSaving) {
    // Setting a record does not mark the capture modified, so no question is asked.
    setLogic(Bytes{1, 2, 3, 4});
    // Unchanged: nothing is asked.
    EXPECT_TRUE(offerToSaveCapture(wb));
    EXPECT_TRUE(ui.messages.empty());
    wb.files.logicModified = true;
    struct Case {
        MsgResult answer;
        std::optional<std::string> saveAs;  // the Save As answer, when one is asked
        bool goOn;
    };
    // The result says whether to go on: Cancel stops, No goes on unsaved, Yes with the Save As
    // dialog cancelled stops, and Yes with a name saves and goes on.
    const Case cases[] = {
        {MsgResult::Cancel, std::nullopt, false},
        {MsgResult::No, std::nullopt, true},
        {MsgResult::Yes, std::nullopt, false},  // Save As cancelled: stop
        {MsgResult::Yes, path("saved.rvd"), true},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        ui.fileDialogs.clear();
        // Each case replaces the queues so an unused answer cannot carry into the next case.
        ui.answers = {c.answer};
        if (c.saveAs) ui.fileAnswers = {*c.saveAs};
        EXPECT_EQ(offerToSaveCapture(wb), c.goOn);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages[0].text, "Save changes?");
        // The Save As dialog opens only on Yes, since no save name exists yet.
        EXPECT_EQ(ui.fileDialogs.size(), c.answer == MsgResult::Yes ? 1u : 0u);
    }
    // The last case saved, so the modified flag is cleared and the document is saved.rvd.
    EXPECT_FALSE(wb.files.logicModified);
    EXPECT_EQ(wb.files.logicDocument, path("saved.rvd"));
    // Saved once under a name: Yes saves there again without a dialog.
    wb.files.logicModified = true;
    ui.fileDialogs.clear();
    ui.answers = {MsgResult::Yes};
    // With a document name set, Yes saves to it directly, opens no dialog and clears the flag.
    EXPECT_TRUE(offerToSaveCapture(wb));
    EXPECT_TRUE(ui.fileDialogs.empty());
    EXPECT_FALSE(wb.files.logicModified);
}

}  // namespace
}  // namespace zf
