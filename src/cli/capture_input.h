#pragma once
// Reading a capture of any supported kind for the command line: native and raw files through the
// capture-file code, VCD and CSV through the interchange code, all far longer than the window's
// buffer when need be.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/file_utils.h"
#include "capture/capture_file.h"
#include "session/workbench.h"

namespace zf::cli {

// Captures are read whole, as long as a buffer can be: native and raw samples are copied into
// place from a mapping, dumps and CSV text are read from a mapping and their samples written
// straight into the buffer, so memory holds the samples once.
inline constexpr std::uint32_t kCliMaxSamples = SampleBuffer::kMaxCapacity;

struct LoadedCapture {
    SampleBuffer* buffer = nullptr;
    std::uint32_t rate = 0;
    std::uint32_t channels = 8;
    std::uint8_t mode = 0;
    bool remarks = false;  // the file stores remarks (a native file with a remark stream)
};

// Loads any supported file into the logic buffer, or the scope buffer when toScope is set.
// rateOption (0 = none) gives the rate of files that carry none, and overrides a stored one.
// Returns an exit code; messages go to stderr.
int loadCaptureInput(Workbench& wb, const std::string& path, std::uint32_t rateOption, bool toScope,
                     LoadedCapture& out);

// Loads a capture into the logic buffer for decoding: the settings take its rate (a file
// without one needs rateOption) and channel count, and the run length grows to the record so
// that a long capture is decoded whole. Returns an exit code.
int loadDecoderInput(Workbench& wb, const std::string& path, std::uint32_t rateOption);

// Writes buffer (the logic buffer, or the scope buffer for .rva) to path in the format its
// extension names. The settings fields the writers read (channelCount, captureMode, the rate)
// must be set. Returns an exit code.
// A capture whose file gives the rate 0 has no time scale: false (message on stderr) unless
// --rate gave one.
bool requireRate(const std::string& path, const LoadedCapture& capture);

// Refuses (message on stderr) an output that names the same file as one of the inputs, by
// name or as the same file through another path or a link: true when out must not be written.
bool outputIsAnInput(const std::string& out, std::initializer_list<std::string> inputs);

// Prints "text\npath: reason" for a failed file operation on stderr.
void printFileFault(const char* text, const std::string& path, const FileFault& fault);

int saveCaptureOutput(Workbench& wb, const std::string& path, const SampleBuffer& buffer,
                      std::uint32_t channels, std::uint32_t rate);

}  // namespace zf::cli
