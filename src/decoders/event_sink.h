#pragma once
// Where a decoder hands its events: the sink keeps them in the run's event list when one is
// asked for, and its formatter turns each into the decoder text, the waveform remarks, the dump
// image or, for a script's base decoder, the script's event calls, exactly as the decoder of
// that kind has always written them.
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/decoder_events.h"
#include "decoders/decoder_run.h"

namespace zf {

class SampleBuffer;

// value in hex as a remark at p, at least width digits: what formatRemark(p, "%0*X") writes,
// without parsing a format for every byte a decoder labels.
void hexRemark(SampleBuffer& buf, std::uint32_t p, std::uint32_t value, unsigned width);

class EventSink {
public:
    // Formats for the routine job.kind; keeps the events in job.events when it is set.
    explicit EventSink(DecoderJob& job);

    // The header lines of the decoder, when the run shows headers.
    void header();
    // The ";Baudrate=" line of the serial decoders.
    void baudRate(unsigned long baud);
    // The column header of a list view (CAN's "ListView"), after the header and the rate.
    void tableHeader();
    // The run stops: the sample rate is too low for the decoder's time slots (1-Wire).
    void sampleRateTooLow();
    // Manchester and Bi-Phase: the sample and baud rate lines of the header.
    void lineRate(unsigned long baud);
    void emit(const DecoderEvent& e) {
        if (!events_) {
            format(e);
            return;
        }
        events_->push_back(e);
        format(e);
        if (textEnds_) textEnds_->push_back(static_cast<std::uint32_t>(textLength()));
    }
    // Bit events are wanted: the bin view shows each bit as a remark.
    bool wantsBits() const;

private:
    void format(const DecoderEvent& e);
    std::size_t textLength() const;
    void formatI2c(const DecoderEvent& e);
    void formatEeprom24(const DecoderEvent& e);
    void formatRs232(const DecoderEvent& e);
    void formatRs232Duplex(const DecoderEvent& e);
    void characterValue(const DecoderEvent& e);
    // The bus, line-code and word decoders (event_sink_buses.cpp).
    void busHeader();
    void formatManchester(const DecoderEvent& e);
    void formatBiPhase(const DecoderEvent& e);
    void formatOneWire(const DecoderEvent& e);
    const char* canFieldName(const DecoderEvent& e) const;
    bool canColumn(const DecoderEvent& e) const;
    void openCanField(const DecoderEvent& e, const char* name);
    void formatCan(const DecoderEvent& e);
    void openVanField(std::uint32_t field);
    void formatVanField(const DecoderEvent& e, std::uint32_t field);
    void formatVan(const DecoderEvent& e);
    void formatSerialSync(const DecoderEvent& e);
    void formatPulseWidth(const DecoderEvent& e);
    void formatParallelBus(const DecoderEvent& e);
    // The serial memory chips besides the 24Cxxx (event_sink_memories.cpp).
    bool memoryHeader();
    void formatMemory(const DecoderEvent& e);
    void formatEeprom25(const DecoderEvent& e);
    void formatMicrowire93(const DecoderEvent& e);
    void formatSmallMemory(const DecoderEvent& e);
    void formatSle4432(const DecoderEvent& e);

    DecoderJob& job_;
    std::vector<DecoderEvent>* events_;
    std::vector<std::uint32_t>* textEnds_;
    // The first bit of an I2C word until its second comes: a START or STOP shows it was none.
    std::uint32_t firstBitPos_ = 0;
    bool detectStop_ = false;      // RS232: "Detect STOP"
    std::int32_t lastShown_ = -1;  // RS232 duplex: the channel whose name was printed last
    std::string bitText_[2];       // RS232 duplex: each line's bits until its character ends
    bool syncDual_ = false;        // Serial Sync: a DO word follows each DI word
    std::string syncRemark_;       // Serial Sync: the hex texts of the words of one clock run
    // CAN: the frame being shown.
    struct CanFrame {
        bool listView = false;  // "ListView": one table row a frame
        bool extended = false;  // IDE was 1: the extended field names
        bool remote = false;    // the remote-request bit was 1
        bool dataOpen = false;  // the data field's name is out
        std::string bits;       // the open field's bits (bin view), shown with its name
    } can_;
    // VAN: the frame being shown.
    struct VanFrame {
        bool viewCrc = false;      // "View CRC": the computed CRC on every frame
        bool viewStart = false;    // "View START": the START field named
        bool named = false;        // the open field's name is out
        bool overlong = false;     // the data field ran past its longest: its bytes unnamed
        std::uint32_t nibble = 0;  // the last four data bits (hex view remarks)
    } van_;
    std::uint32_t memoryCommand_ = 0;  // memory chips: the command the data belong to
    bool furtherData_ = false;  // 25Cxxx, 93Cxx: the data are not the first after the address
};

}  // namespace zf
