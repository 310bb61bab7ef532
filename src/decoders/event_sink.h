#pragma once
// Where a decoder hands its events: the sink keeps them in the run's event list when one is
// asked for, and its formatter turns each into the decoder text, the waveform remarks, the dump
// image or, for a script's base decoder, the script's event calls, exactly as the decoder of
// that kind has always written them.
#include <cstdint>
#include <vector>

#include "decoders/decoder_events.h"
#include "decoders/decoder_run.h"

namespace zf {

class EventSink {
public:
    // Formats for the routine job.kind; keeps the events in job.events when it is set.
    explicit EventSink(DecoderJob& job) : job_(job), events_(job.events) {}

    // The header lines of the decoder, when the run shows headers.
    void header();
    void emit(const DecoderEvent& e) {
        if (events_) events_->push_back(e);
        format(e);
    }
    // Bit events are wanted: the bin view shows each bit as a remark.
    bool wantsBits() const;

private:
    void format(const DecoderEvent& e);
    void formatI2c(const DecoderEvent& e);
    void formatEeprom24(const DecoderEvent& e);

    DecoderJob& job_;
    std::vector<DecoderEvent>* events_;
    // The first bit of an I2C word until its second comes: a START or STOP shows it was none.
    std::uint32_t firstBitPos_ = 0;
};

}  // namespace zf
