#include "decoders/i2c_decoder.h"

#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/clocked_serial_scan.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_events.h"
#include "decoders/event_sink.h"

namespace zf {

namespace {

// The bus itself: walks SCL (signal 0) and SDA (signal 1), up to and including runEnd when
// inclusive, and calls on(event) for each START and STOP, for each byte with its acknowledge bit,
// and, when withBits, for each of a byte's eight bits. Every rising clock edge is a bit; the
// ninth is the acknowledge.
template <typename On>
void scanI2cBus(DecoderJob& job, bool inclusive, bool withBits, On&& on) {
    const auto scl = static_cast<std::uint8_t>(job.channels.mask(0));
    const auto sda = static_cast<std::uint8_t>(job.channels.mask(1));
    job.buffer.setMask(scl | sda);
    const ScanRange range = scanRangeOf(job, inclusive);
    unsigned j = 0;
    std::uint32_t byte = 0;
    std::uint32_t firstBitPos = 0;
    std::uint32_t labelPos = 0;
    forEachMaskedChange(range, scl | sda,
                        [&](std::uint32_t p, std::uint8_t prev, std::uint8_t cur) {
                            if ((prev & scl) && (cur & scl) && ((prev ^ cur) & sda)) {
                                DecoderEvent e;
                                e.kind = (cur & sda) ? EventKind::Stop : EventKind::Start;
                                e.start = e.end = p;
                                on(e);
                                j = 0;
                                byte = 0;
                                return;
                            }
                            if ((prev & scl) || !(cur & scl)) return;

                            const unsigned bit = (cur & sda) ? 1 : 0;
                            if (j < 8) byte += bit << (7 - j);
                            ++j;
                            if (j == 1) firstBitPos = p;
                            if (j == 3) labelPos = p;  // a byte's label stands over its third bit
                            if (withBits && j <= 8) {
                                DecoderEvent e;
                                e.kind = EventKind::Bit;
                                e.start = e.end = p;
                                e.value = bit;
                                e.aux = j;
                                e.bits = 1;
                                on(e);
                            }
                            if (j != 9) return;
                            DecoderEvent e;
                            e.kind = EventKind::Byte;
                            e.start = firstBitPos;
                            e.end = p;
                            e.value = byte;
                            e.aux = labelPos;
                            e.bits = 8;
                            e.flags = bit ? kEventNack : 0;
                            on(e);
                            j = 0;
                            byte = 0;
                        });
}

}  // namespace

int decodeI2c(DecoderJob& job) {
    EventSink sink(job);
    sink.header();
    const std::uint32_t lo = job.param("filter_lo");
    const std::uint32_t hi = job.param("filter_hi");

    // The filter passes a transfer by its first byte after a START or STOP.
    std::uint32_t byteIndex = 0;
    bool accept = false;
    scanI2cBus(job, true, sink.wantsBits(), [&](const DecoderEvent& e) {
        if (e.kind == EventKind::Start || e.kind == EventKind::Stop) {
            byteIndex = 0;
        } else if (e.kind == EventKind::Byte) {
            if (byteIndex == 0) accept = lo <= e.value && e.value <= hi;
            if (byteIndex < UINT32_MAX) ++byteIndex;
            if (!accept) return;
        }
        sink.emit(e);
    });
    return 0;
}

// The chip's side of the bus: a control byte 1010xxxR, then one or two address bytes on a write,
// then data bytes, each at the chip's address counter, which moves on after every byte.
int decodeEeprom24(DecoderJob& job) {
    EventSink sink(job);
    sink.header();
    const std::uint32_t addressBits = job.run.addressBits;

    // Kept through the whole run: the chip's address counter survives STOP and START.
    int state = 0;
    bool rw = false;
    std::uint32_t addrHigh = 0;
    std::uint32_t address = 0;
    std::uint32_t byteIndex = 0;

    auto access = [&](const DecoderEvent& byte, bool read) {
        DecoderEvent e = byte;
        e.kind = read ? EventKind::Read : EventKind::Write;
        e.aux = address;
        e.flags = 0;
        sink.emit(e);
        address = nextAddress(address, job.run.size);
    };

    scanI2cBus(job, false, false, [&](const DecoderEvent& e) {
        sink.emit(e);
        if (e.kind != EventKind::Byte) {
            byteIndex = 0;
            state = 0;
            return;
        }
        if (byteIndex < UINT32_MAX) ++byteIndex;
        const std::uint32_t byte = e.value;
        switch (state) {
            case 0:
                if ((byte & 0xF0) == 0xA0 && byteIndex == 1) {
                    // Small chips carry the high address bits as block bits in the control byte.
                    if (addressBits > 8 && addressBits <= 11) addrHigh = (byte & 0x0E) << 7;
                    rw = (byte & 1) != 0;
                    state = 1;
                }
                break;
            case 1:
                if (rw)
                    access(e, true);
                else
                    address = byte | addrHigh;
                state = (addressBits <= 11 || rw) ? 3 : 2;
                break;
            case 2:
                address = byte | (address << 8);
                state = 3;
                break;
            default: access(e, rw); break;
        }
    });
    return 0;
}

namespace {
constexpr ChannelDef kI2cSignals[] = {{"SCL", 0}, {"SDA", 1}};
// "Filter Lo" and "Filter Hi" pass the transfers whose first byte lies between them.
constexpr ParamDecl kI2cParams[] = {{"filter_lo", "Filter Lo", 'H', 0, 8},
                                    {"filter_hi", "Filter Hi", 'H', 255, 8}};
}  // namespace

extern const DecoderDecl kI2cDecoder{DecoderKind::I2cGeneric, "I2C", kI2cSignals, ParamListId::P1,
                                     kI2cParams, decodeI2c};
extern const DecoderDecl kEeprom24Decoder{DecoderKind::Eeprom24, "24Cxxx", kI2cSignals,
                                          ParamListId::None, {}, decodeEeprom24};

}  // namespace zf
