// Capture files on plain buffers and byte images: building, taking apart and storing, reading a
// file's bytes. The commands built on them (messages, questions, the Workbench's file state) are
// tested in app/capture_documents_test.cpp.
#include "capture/capture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "capture/sample_buffer.h"
#include "temp_dir.h"

namespace zf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test here starts from a 700-sample, 4-bit record with remarks at samples 0 and 300, and
// with channel descriptors that differ per channel: two names, one view mark and one disabled
// channel.
class CaptureImageTest : public ::testing::Test {
protected:
    CaptureImageTest() {
        buf.setKeepRemarks(true);
        buf.create(32768);
        // The value is masked to its low four bits, so it fits the default four channels. For
        // example, i = 3 gives (111 + 1) & 0x0F = 0.
        for (std::uint32_t i = 0; i < 700; ++i)
            buf.setSample(i, static_cast<std::uint8_t>((i * 37 + i / 3) & 0x0F));
        buf.setSample(699, buf.getSample(698) ^ 1);  // the record ends on a change
        buf.extendLast(700);
        buf.setRecordLength(700);
        // The remarks are checked again after a round trip, which shows that remarks are carried
        // in the native image.
        buf.setRemark(0, "AB");
        buf.setRemark(300, "C");
        channels[0].name = "SCL";
        channels[1].name = "SDA";
        channels[1].viewMark = 1;
        channels[2].enabled = 0;
    }

    // Builds a native image of buf with fixed header values. It uses EXPECT and not ASSERT because
    // gtest's ASSERT macros can only return from a void function.
    Bytes image(CaptureKind kind = CaptureKind::Logic, std::uint32_t channelCount = 4) {
        CaptureFileInfo info;
        info.channelCount = channelCount;
        info.captureMode = 1;
        info.rate = 2000000;
        info.description = "bench run";
        info.channels = &channels;
        CaptureHeader header{};
        Bytes out;
        EXPECT_TRUE(buildCaptureImage(buf, kind, CaptureFormat::Native, info, header, out));
        // The header that comes back takes its record length from the buffer, not from the info.
        EXPECT_EQ(header.recordLength, 700u);
        return out;
    }

    SampleBuffer buf;
    ChannelDescriptors channels{};
};

TEST_F(CaptureImageTest, NativeImagesComeBackWhole) {
    for (const std::uint32_t count : {1u, 2u, 4u, 8u}) {
        // Masking is cumulative across the loop. The first pass (count 1) keeps only bit 0 of each
        // sample, so every later count also builds its image from one-bit samples, which always
        // fit the stored channels.
        if (count < 4)
            for (std::uint32_t i = 0; i < buf.capacity(); ++i)
                buf.setSample(i, buf.getSample(i) & ((1u << count) - 1));
        const Bytes file = image(CaptureKind::Logic, count);
        CaptureContents parsed;
        // The limit 32768 is above the 700-sample record, so passing false here never leads to the
        // longer-record question.
        ASSERT_EQ(parseNativeCapture(CaptureKind::Logic, file, file.size(), 32768, false, parsed),
                  CaptureReadError::None)
            << count;
        EXPECT_FALSE(parsed.wrongDataType);
        EXPECT_EQ(parsed.header.channels, count);
        EXPECT_EQ(parsed.header.rate, 2000000u);
        EXPECT_EQ(parsed.description, "bench run");
        EXPECT_EQ(parsed.count, 700u);

        // The fresh buffer has the same capacity and also keeps remarks, so everything compared
        // below must come from the parsed image alone.
        SampleBuffer back;
        back.setKeepRemarks(true);
        back.create(32768);
        ChannelDescriptors names{};
        std::string description;
        // The flag is true here, where the buffer keeps remarks, and false in the view test, where
        // it does not.
        ASSERT_TRUE(storeCapture(parsed, back, true, names, description));
        for (std::uint32_t i = 0; i < 700; ++i) ASSERT_EQ(back.getSample(i), buf.getSample(i)) << i;
        EXPECT_EQ(back.remarkText(0), "AB");
        EXPECT_EQ(back.remarkText(300), "C");
        EXPECT_EQ(description, "bench run");
        EXPECT_EQ(names[0].name, "SCL");
        // Only the channels stored come back.
        EXPECT_EQ(names[1].name, count >= 2 ? "SDA" : "");
        EXPECT_EQ(names[1].viewMark, count >= 2 ? 1u : 0u);

        // Built again from what was read, the image is the same byte for byte.
        back.setRecordLength(700);
        // Built from the values read back: the channel count, mode, rate, description and names.
        CaptureFileInfo info{count, 1, 2000000, description, &names};
        CaptureHeader header{};
        Bytes again;
        ASSERT_TRUE(buildCaptureImage(back, CaptureKind::Logic, CaptureFormat::Native, info, header,
                                      again));
        // A byte-for-byte match shows that parsing and storing lost nothing that the builder
        // writes for this channel count.
        EXPECT_EQ(again, file) << count;
    }
}

// Every case damages its own copy of a valid 4-channel image. Passing true means a longer-record
// question can never be the reported reason.
TEST_F(CaptureImageTest, DamagedImagesAreRefusedWithTheirReason) {
    const Bytes valid = image();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        CaptureReadError error;
    };
    // The byte offsets (4, 40, 7, 33) are the header fields named by each case. Cutting to 59
    // bytes already counts as too short for a header, which is why the end-mark search starts at
    // offset 60.
    const Case cases[] = {
        {"shorter than a header", [](Bytes& b) { b.resize(59); }, CaptureReadError::HeaderSize},
        {"unknown version", [](Bytes& b) { b[4] = 0x12; }, CaptureReadError::UnsupportedVersion},
        {"pack width 3", [](Bytes& b) { b[40] = 3; }, CaptureReadError::UnsupportedVersion},
        {"nine channels", [](Bytes& b) { b[7] = 9; }, CaptureReadError::TooManyChannels},
        {"description past the end", [](Bytes& b) { b[33] = 0x10; }, CaptureReadError::HeaderSize},
        {"no end mark",
         [](Bytes& b) {
             // The search finds the first "DB" after the header, which the test takes as the end
             // mark, and breaks its first byte.
             const Bytes mark{'D', 'B'};
             *std::search(b.begin() + 60, b.end(), mark.begin(), mark.end()) = 'X';
         },
         CaptureReadError::HeaderSize},
        {"samples cut", [](Bytes& b) { b.resize(b.size() - 10); }, CaptureReadError::Read},
    };
    for (const Case& c : cases) {
        Bytes file = valid;
        c.damage(file);
        CaptureContents parsed;
        EXPECT_EQ(parseNativeCapture(CaptureKind::Logic, file, file.size(), 32768, true, parsed),
                  c.error)
            << c.name;
    }
    // A file read only in part cannot be taken as native: its remarks follow every sample.
    CaptureContents parsed;
    // A file size one larger than the bytes given marks them as a prefix of the file.
    EXPECT_EQ(parseNativeCapture(CaptureKind::Logic, valid, valid.size() + 1, 32768, true, parsed),
              CaptureReadError::Read);
}

TEST_F(CaptureImageTest, ALongerRecordAsksBeforeItsSamplesAreChecked) {
    Bytes file = image();
    file.resize(file.size() - 10);  // cut inside the remarks
    CaptureContents parsed;
    // The limit of 100 is below the 700-sample record. Without leave to take a longer record, the
    // parser asks first, before it finds that the remarks are cut. With leave it goes on and finds
    // the cut.
    EXPECT_EQ(parseNativeCapture(CaptureKind::Logic, file, file.size(), 100, false, parsed),
              CaptureReadError::AskLonger);
    EXPECT_EQ(parseNativeCapture(CaptureKind::Logic, file, file.size(), 100, true, parsed),
              CaptureReadError::Read);

    // A raw file is just its samples: 300 bytes of 7. Accepted under a limit of 100, it keeps
    // count 100 while the header still records the file's 300.
    const Bytes raw(300, 7);
    EXPECT_EQ(parseRawCapture(raw, raw.size(), 100, false, parsed), CaptureReadError::AskLonger);
    ASSERT_EQ(parseRawCapture(raw, raw.size(), 100, true, parsed), CaptureReadError::None);
    EXPECT_EQ(parsed.count, 100u);
    EXPECT_EQ(parsed.header.recordLength, 300u);
}

TEST_F(CaptureImageTest, AnotherDataTypeIsFlaggedAndStillLoads) {
    Bytes file = image();
    // Only the data-type byte changes. Parsing succeeds and only sets the flag.
    file[6] = 2;
    CaptureContents parsed;
    ASSERT_EQ(parseNativeCapture(CaptureKind::Logic, file, file.size(), 32768, false, parsed),
              CaptureReadError::None);
    EXPECT_TRUE(parsed.wrongDataType);
    EXPECT_EQ(parsed.count, 700u);
    // readsAsNative checks both the extension, ignoring case, and the kind's magic. A file too
    // short to hold the whole magic is accepted if it matches the part present.
    EXPECT_TRUE(readsAsNative(CaptureKind::Logic, "a.RVD", file));
    EXPECT_FALSE(readsAsNative(CaptureKind::Scope, "a.rva", file));  // another magic
    EXPECT_FALSE(readsAsNative(CaptureKind::Logic, "a.raw", file));
    EXPECT_TRUE(readsAsNative(CaptureKind::Scope, "a.rva", Bytes{'R', 'V'}));  // cut in its magic
}

TEST(CaptureFileTypes, ByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        CaptureFileType type;
        const char* name;
    };
    // Only the last extension counts: the dot in "dir.x" is not taken as one, and a bare "rvd"
    // with no dot is unknown. Type names come back in lower case.
    const Case cases[] = {
        {"a.rvd", CaptureFileType::Rvd, "rvd"},
        {"a.RVA", CaptureFileType::Rva, "rva"},
        {"a.Raw", CaptureFileType::Raw, "raw"},
        {"dir.x/a.txt", CaptureFileType::Txt, "txt"},
        {"a.VCD", CaptureFileType::Vcd, "vcd"},
        {"a.csv", CaptureFileType::Csv, "csv"},
        {"a.bin", CaptureFileType::Unknown, "unknown"},
        {"rvd", CaptureFileType::Unknown, "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileTypeOf(c.path), c.type) << c.path;
        EXPECT_STREQ(fileTypeName(fileTypeOf(c.path)), c.name) << c.path;
    }
}

TEST(ReadFileBytes, SizedFromTheFileAndBoundedByTheLimit) {
    test::TempDir dir;
    const std::string path = dir.file("a.vcd");
    const Bytes content(100, 'x');
    ASSERT_TRUE(writeFileAtomic(path, content.data(), content.size()));

    // A limit above the 100-byte size returns the whole file, and fileSize always reports the true
    // size.
    FileBytes whole = readFileBytes(path, 1000);
    EXPECT_EQ(whole.status, FileReadStatus::Ok);
    EXPECT_EQ(whole.bytes, content);
    EXPECT_EQ(whole.fileSize, 100u);

    // Without regularOnly, a 10-byte limit gives a 10-byte prefix.
    FileBytes prefix = readFileBytes(path, 10);
    EXPECT_EQ(prefix.status, FileReadStatus::Ok);
    EXPECT_EQ(prefix.bytes.size(), 10u);
    EXPECT_EQ(prefix.fileSize, 100u);

    // With regularOnly, the same file over the limit is refused as TooLarge instead of being cut.
    EXPECT_EQ(readFileBytes(path, 10, {.regularOnly = true}).status, FileReadStatus::TooLarge);

    // The open fault carries errno: ENOENT for a missing path, EISDIR for a directory.
    const FileBytes missing = readFileBytes(dir.file("none"), 10, {.regularOnly = true});
    EXPECT_EQ(missing.status, FileReadStatus::CannotOpen);
    EXPECT_EQ(missing.fault.error, ENOENT);
    EXPECT_EQ(readFileBytes(dir.path(), 10).fault.error, EISDIR);

    // A pipe is refused before it is opened, where opening would wait for a writer.
    const std::string fifo = dir.file("pipe");
    // The FIFO has no writer, so a plain open of it would block. Its status and reason below show
    // it is turned away.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FileBytes pipe = readFileBytes(fifo, 10, {.regularOnly = true});
    EXPECT_EQ(pipe.status, FileReadStatus::CannotOpen);
    EXPECT_EQ(pipe.fault.reason, "not a regular file");
}

// A view maps a regular file whole, whatever the limit (the limit only bounds what is read of
// a file without a size), and reports faults as readFileBytes does. Stored samples come out the
// same whether the view let their pages go or not.
TEST(FileView, MapsRegularFilesWholeAndStoresFromThem) {
    test::TempDir dir;
    const std::string path = dir.file("a.raw");
    // 3 MiB (3145728 bytes) of i*7 wrapped to a byte, large enough to span many pages.
    Bytes content(3u << 20);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(writeFileAtomic(path, content.data(), content.size()));
    // An empty file checks that a zero-length view still reports Ok.
    ASSERT_TRUE(writeFileAtomic(dir.file("empty.raw"), "", 0));

    FileView view = viewFileBytes(path, 10);
    ASSERT_EQ(view.status, FileReadStatus::Ok);
    EXPECT_EQ(view.fileSize, content.size());
    EXPECT_TRUE(
        std::equal(content.begin(), content.end(), view.bytes().begin(), view.bytes().end()));
    // Moving keeps the bytes where they are.
    const FileView moved = std::move(view);
    EXPECT_EQ(moved.bytes().size(), content.size());

    CaptureContents parsed;
    // A limit of 1 << 30 lies above the file's 3 MiB, so no question is raised and every byte
    // becomes a sample.
    ASSERT_EQ(parseRawCapture(moved.bytes(), moved.fileSize, 1u << 30, false, parsed),
              CaptureReadError::None);
    SampleBuffer buffer;
    // The buffer starts at 1024 samples, so storeCapture must grow it to hold all 3 MiB compared
    // below.
    buffer.create(1024);
    ChannelDescriptors names{};
    std::string description;
    // Handing over the view lets the store release its pages once they are copied.
    ASSERT_TRUE(storeCapture(parsed, buffer, false, names, description, &moved));
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.sampleData()));
    // The released pages read again from the file.
    EXPECT_TRUE(std::equal(content.begin(), content.end(), moved.bytes().begin()));

    const FileView empty = viewFileBytes(dir.file("empty.raw"), 10);
    EXPECT_EQ(empty.status, FileReadStatus::Ok);
    EXPECT_TRUE(empty.bytes().empty());
    const FileView missing = viewFileBytes(dir.file("none"), 10);
    EXPECT_EQ(missing.status, FileReadStatus::CannotOpen);
    EXPECT_EQ(missing.fault.error, ENOENT);
    EXPECT_EQ(viewFileBytes(dir.path(), 10).fault.error, EISDIR);
}

}  // namespace
}  // namespace zf
