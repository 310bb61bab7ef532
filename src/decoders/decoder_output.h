#pragma once
// Where every decoder writes: a growing text buffer for the log, or, in dump mode, the image of
// the memory chip that was watched. The run context decides the mode and the number views.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace zf {

struct DecoderRun;

// The longest text one decoderPrint call adds.
inline constexpr std::size_t kPrintLimit = 2047;
// Growth step of the text before its first reset, and after every reset.
inline constexpr std::size_t kInitialGrowStep = 1024;
inline constexpr std::size_t kRunGrowStep = 16384;

class DecoderOutput {
public:
    // Reads the mode (dumpMode, size, dataWidth) and the views from run, which must outlive it.
    explicit DecoderOutput(const DecoderRun& run) : run_(run) {}
    DecoderOutput(const DecoderOutput&) = delete;
    DecoderOutput& operator=(const DecoderOutput&) = delete;

    // printf-style append (dropped in dump mode); the formatted text is cut at 2047 characters.
    // The format must be the program's own: text from elsewhere goes through decoderText.
    int decoderPrint(const char* format, ...) ZF_PRINTF(2, 3);
    // Appends text as it is, with the same bookkeeping as decoderPrint.
    int decoderText(std::string_view text);
    // Ends the current line with "\r\n" when something was appended since the last line end.
    void decoderEndLine();
    // Dump mode: sizes the image to 2 x size bytes, zeroing it when clear is non-zero. Text mode:
    // an empty text with a 1-byte storage and the run growth step. Both: outputCount = 0.
    void decoderResetOutput(int clear);
    // Records a value the chip was seen to hold at address (dump mode only; outside: ignored).
    void dumpStore(std::uint32_t address, std::uint32_t value, std::uint8_t flag);
    // The dump image as text: 16 bytes or 8 words a line, "--"/"----" for values never seen.
    std::string formatDump() const;

    void printHexBits(std::uint32_t value, unsigned bits);
    // value in each enabled view: hex, decimal, character.
    void printValue(std::uint32_t value, unsigned bits);
    // printValue(b, 8) for each of the first (bitCount + 7) / 8 bytes.
    void printBytes(std::span<const std::uint8_t> bytes, std::uint32_t bitCount);

    // Frees the text storage (length 0, no storage); the growth step stays.
    void releaseText();
    std::string_view text() const { return {text_.get() ? text_.get() : "", length_}; }
    bool hasStorage() const { return capacity_ > 0; }
    std::size_t length() const { return length_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t growStep() const { return growStep_; }
    std::span<const std::uint8_t> dumpImage() const { return dump_; }

    // Texts appended since the last reset (text mode); highest stored address + 1 (dump mode).
    std::uint32_t outputCount = 0;
    // Something was appended since the last line end.
    bool lineOpen = false;
    // The text never grows beyond this many bytes; an append that does not fit is dropped.
    std::size_t maxTextBytes = std::size_t{1} << 30;

    // Set: once the text passes kSinkBytes, its whole lines (a text without line ends: all of it
    // but a last character still incomplete) are handed to the sink and leave the text, so a
    // long run's text never sits in memory whole (the command line writes it out as it comes).
    // What is left at the end of a run is the text as usual.
    std::function<void(std::string_view)> sink;
    static constexpr std::size_t kSinkBytes = 64 * 1024;

private:
    bool append(const char* data, std::size_t n);
    void passLinesToSink();
    // Room for `needed` bytes including the NUL; false when it cannot be had.
    bool reserve(std::size_t needed);

    const DecoderRun& run_;
    std::unique_ptr<char[]> text_;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    std::size_t growStep_ = kInitialGrowStep;
    std::vector<std::uint8_t> dump_;
};

// The low n bits of value in reverse order (n capped at 32); no other bits are set.
std::uint32_t reverseBits(std::uint32_t value, unsigned n);

// value in hex, at least `width` digits (more when it needs them), then a space, as "%0*X " would
// write it (no NUL). Returns the length; out holds at least 9 bytes.
std::size_t hexText(char* out, std::uint32_t value, unsigned width);

}  // namespace zf
