#pragma once
// One logic recording, as the Record button makes it: the controller records at logicRate, the
// samples land in logicBuffer in time order, and the record ends one sample after its last
// change. The Logic panel and the command line both run it.
#include <cstdint>
#include <functional>

namespace zf {

class Workbench;

enum RecordResult : int {
    kRecordOk = 0,          // len samples arrived
    kRecordNoHardware = 1,  // "Hardware not detected!" was shown; nothing else happened
    kRecordError = 2,       // status "Record error"; the capture is one sample long
    kRecordCancelled = 3,   // Cancel during the wait; the capture is left as it was
};

// What the panel does around a recording; unset hooks are skipped.
struct RecordHooks {
    std::function<void(std::uint32_t)> showRecordLength;
    std::function<void()> repaint;
};

struct RecordReport {
    int readResult = 0;         // the last readReply result
    std::uint32_t attempts = 0; // RECORD_LOGIC commands sent
    std::uint32_t length = 0;   // samples taken from the controller (0 after an error)
};

int record(Workbench& wb, const RecordHooks& hooks = {}, RecordReport* report = nullptr);

// Progress range of a recording of len samples (the window's bar counts kilo-samples).
int recordProgressRange(std::uint32_t len, std::uint32_t captureMode, std::uint32_t channelCount);

}  // namespace zf
