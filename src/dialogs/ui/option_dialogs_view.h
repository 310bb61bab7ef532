#pragma once
// The small option dialogs on Qt: each builds a modal QDialog over its model in
// dialogs/option_dialogs.h, runs it and writes the values back on OK. All return true when the
// dialog was left with OK (the caller then redraws or re-runs what depends on the values).
#include <cstdint>

class QWidget;

namespace zf {

class SampleBuffer;
class Workbench;

// Reads the controller's serial first ("Not Read" without one). Always true.
bool runAboutDialog(Workbench& workbench, QWidget* parent);
bool runBufferSetupDialog(Workbench& workbench, QWidget* parent);
// Channel index 0..7; false for any other index, without a dialog.
bool runChannelDialog(Workbench& workbench, unsigned channel, QWidget* parent);
bool runColorsDialog(Workbench& workbench, QWidget* parent);
// After it closes, OK or Cancel, the caller runs the decoder when Autorun is on.
bool runDecoderOptionsDialog(Workbench& workbench, QWidget* parent);
bool runViewOptionsDialog(Workbench& workbench, QWidget* parent);
// The remark at position of buffer (the logic capture when none is given). "Next" may move the
// view (viewStart) even when the dialog is then cancelled.
bool runRemarkDialog(Workbench& workbench, std::uint32_t position, QWidget* parent,
                     SampleBuffer* buffer = nullptr);

}  // namespace zf
