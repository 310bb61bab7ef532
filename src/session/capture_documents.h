#pragma once
// The capture-file commands as the window and the command line run them on the Workbench: Open,
// Save, Save As, Import, Export and the save offered before a capture is replaced. They read and
// write through the plain capture-file code and show its results as messages, ask the questions
// and keep the file state (names, header, description, the document and its change mark).
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_file.h"
#include "platform/platform.h"

namespace zf {

class Workbench;

// Writes the kind's buffer (logic or scope) to path: a native file for Native, a value change
// dump or CSV text for Vcd and Csv (channels 1..channelCount at the kind's rate), the bare
// sample bytes for every other format. The record is stored up to its last change; the file is
// built in memory and renamed over the target, so a failed save leaves the old file alone. 0 =
// saved; 1 = failed after "Error open file" or "Error write file".
int saveCapture(Workbench& wb, CaptureKind kind, const std::string& path, CaptureFormat format);

// Reads a native file of the kind (by extension), a value change dump or CSV file (logic only,
// by extension; resampled onto the kind's rate, channel names taken from the file) or a raw
// file into buffer and fills header.
// Settings are not touched; the channel names and flags of a native logic file go to
// wb.channels and its description to wb.files.description (cleared by every load that gets
// as far as opening the file). Up to maxSamples samples are taken: a longer file asks "File too
// large,continue?" and loads the first maxSamples on OK. A buffer smaller than the samples taken
// is grown. Every fault is checked before anything is stored: on failure (1) the buffer,
// channels and header are as they were. loadedAs, when given, receives Native, Raw, Vcd or Csv.
// With LongerFiles::Refuse a longer file is not asked about: the result is 2 and nothing is
// shown (the command line says so in its own words).
enum class LongerFiles { Ask, Refuse };
int loadCapture(Workbench& wb, CaptureKind kind, const std::string& path, SampleBuffer& buffer,
                CaptureHeader& header, std::uint32_t maxSamples = kLoadSamplesWithoutAsking,
                CaptureFormat* loadedAs = nullptr, LongerFiles longer = LongerFiles::Ask);

// Opens a file into the kind's buffer as the Open command does after its dialog: the buffer is
// cleared and loaded (a logic capture up to kOpenMaxSamples, a scope trace up to
// kLoadSamplesWithoutAsking, asking before taking the first part of a longer file), its record
// sized and padded, the rate (and for logic files the capture
// mode and channel count) taken from the file, the directory remembered, the status line set
// to "Load file: <name>" and the path put on the recent-file list. On failure (1) the buffer
// keeps the capture it held before.
int openCaptureFile(Workbench& wb, CaptureKind kind, const std::string& path);

// The Open command: asks for a file, then openCaptureFile. 1 when cancelled or failed.
int openCapture(Workbench& wb, CaptureKind kind);

// Import and Export of the logic capture: Open and a copy saved under another name, both
// offering only the exchange formats (value change dump, CSV). Export leaves the current file
// name alone; a name without an extension gets ".vcd". 1 when cancelled or failed.
int importCapture(Workbench& wb);
int exportCapture(Workbench& wb);

// Before the logic capture is replaced or the program ends: when it changed since it was
// recorded, opened or saved, asks "Save changes?" (Yes/No/Cancel). Yes saves it (to the current
// file name when that is the file it came from, else through Save As); false means stop: the
// user cancelled, or the save did not happen.
bool offerToSaveCapture(Workbench& wb);

// The window title: "ZFTOOL" for an unchanged capture that has no file, else the file name (or
// "Untitled") with "*" when changed, then " — ZFTOOL".
std::string documentTitle(std::string_view document, bool modified);

// The Save command: saveCapture to the current file name in the format its extension asks for.
// 1 without a current name (nothing written) or when the save failed.
int saveCurrent(Workbench& wb, CaptureKind kind);

// The Save As command: asks for a name, proposing the file the capture came from (else the
// remembered directory), then saveCaptureAsPath. 1 when cancelled or failed.
int saveCaptureAs(Workbench& wb, CaptureKind kind);

// Save As with a chosen name: a name without an extension gets the kind's native one; an
// existing file is replaced only after "<path> already exists.\nDo you want to replace it?" is
// answered Yes. The directory is remembered, the name becomes the current file name, then Save.
int saveCaptureAsPath(Workbench& wb, CaptureKind kind, const std::string& path);

// The dialog filters for the kind: Open ("All Supported Files", each format, "All Files") and
// Save As (native, raw, text, for logic captures VCD and CSV, all); Import and Export offer
// the exchange formats.
std::vector<FileFilter> openFilters(CaptureKind kind);
std::vector<FileFilter> saveFilters(CaptureKind kind);
std::vector<FileFilter> importFilters();
std::vector<FileFilter> exportFilters();

// Turns "Name|*.a;*.b|Other|*.c||" into filter entries.
std::vector<FileFilter> parseFilterText(std::string_view text);

}  // namespace zf
