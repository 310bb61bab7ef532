#include "decoders/i2c_decoder.h"

#include <cstdint>
#include <cstring>

#include "capture/sample_buffer.h"
#include "decoders/clocked_serial_scan.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"

namespace zf {

namespace {

constexpr std::uint32_t kStartEvent = 0x10000;
constexpr std::uint32_t kStopEvent = 0x20000;

std::uint8_t signalMask(const DecoderJob& job, std::size_t k) {
    return static_cast<std::uint8_t>(job.channels.mask(k));
}

}  // namespace

int decodeI2c(DecoderJob& job) {
    const std::uint8_t scl = signalMask(job, 0);
    const std::uint8_t sda = signalMask(job, 1);
    const std::uint8_t mask = scl | sda;
    job.buffer.setMask(mask);

    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    const bool base = job.baseDecoder != 0;
    const std::uint32_t lo = job.param("filter_lo");
    const std::uint32_t hi = job.param("filter_hi");

    if (run.showHeader) {
        out.decoderText(";I2C decoder\r\n");
        if (lo > 0 || hi < 255) out.decoderPrint(";filter: %02X-%02X\r\n", lo, hi);
    }

    unsigned j = 0;
    std::uint32_t byte = 0;
    std::uint32_t byteIndex = 0;
    bool accept = false;
    std::uint32_t labelPos = 0;
    std::uint32_t firstBitPos = 0;
    char bits[9] = {};  // the current byte's bits as '0'/'1', NUL-terminated

    forEachMaskedChange(scanRangeOf(job, true), mask, [&](std::uint32_t p, std::uint8_t prev,
                                                          std::uint8_t cur) {
        if ((prev & scl) && (cur & scl) && ((prev ^ cur) & sda)) {
            if (!(cur & sda)) {
                if (base) {
                    job.hplBaseEvent(kStartEvent, p);
                } else {
                    out.decoderText(run.hexOnly ? " S " : " START\r\n");
                    buf.setRemark(p, "S");
                }
            } else {
                if (base) {
                    job.hplBaseEvent(kStopEvent, p);
                } else {
                    out.decoderText(run.hexOnly ? " P\r\n" : " STOP\r\n");
                    buf.setRemark(p, "P");
                }
            }
            std::memset(bits, 0, sizeof bits);
            byteIndex = 0;
            // The clock pulse before a STOP or repeated START was taken as a new byte's first
            // bit; its bit remark is wrong, so erase it.
            if (firstBitPos > 0) buf.setMark(firstBitPos, 0);
            byte = 0;
            j = 0;
            return;
        }
        if ((prev & scl) || !(cur & scl)) return;

        const unsigned bit = (cur & sda) ? 1 : 0;
        if (j < 8) byte += bit << (7 - j);
        ++j;
        if (j == 3) labelPos = p;
        if (j <= 8 && run.bin) {
            if (!base) {
                const char c[2] = {static_cast<char>('0' + bit), '\0'};
                bits[j - 1] = c[0];
                buf.setRemark(p, c);
            }
            if (j == 1) {
                firstBitPos = p;
                return;
            }
            firstBitPos = 0;
        }
        if (j != 9) return;

        j = 0;
        byte &= 0xFF;
        if (byteIndex == 0) accept = lo <= byte && byte <= hi;
        if (accept) {
            if (base) {
                job.hplBaseEvent(byte, p);
            } else {
                if (run.bin) {
                    out.decoderPrint("%s %c ", bits, bit ? '1' : '0');
                    buf.setRemark(p, bit ? "N" : "A");
                }
                out.printValue(byte, 8);
                if (!run.bin) buf.formatRemark(labelPos, "%02X", byte);
                if (!run.hexOnly) out.decoderText("\r\n");
            }
        }
        if (byteIndex < UINT32_MAX) ++byteIndex;
        byte = 0;
    });
    return 0;
}

int decodeEeprom24(DecoderJob& job) {
    const std::uint8_t scl = signalMask(job, 0);
    const std::uint8_t sda = signalMask(job, 1);
    const std::uint8_t mask = scl | sda;
    job.buffer.setMask(mask);

    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    const std::uint32_t addressBits = run.addressBits;
    const bool shortAddress = addressBits <= 8;

    if (run.showHeader) out.decoderText(";24cXXX decoder\r\n");

    auto printAccess = [&](bool read, std::uint32_t address, std::uint32_t value) {
        if (shortAddress) {
            if (read) out.decoderPrint("READ  %02X,%02X\r\n", address, value);
            else out.decoderPrint("WRITE %02X,%02X\r\n", address, value);
        } else {
            if (read) out.decoderPrint("READ  %04X,%02X\r\n", address, value);
            else out.decoderPrint("WRITE %04X,%02X\r\n", address, value);
        }
        out.dumpStore(address, value, read ? 'R' : 'W');
    };

    // Kept through the whole run: the chip's address counter survives STOP and START.
    int state = 0;
    bool rw = false;
    std::uint32_t addrHigh = 0;
    std::uint32_t address = 0;
    unsigned j = 0;
    std::uint32_t byte = 0;
    std::uint32_t byteIndex = 0;
    std::uint32_t labelPos = 0;

    forEachMaskedChange(scanRangeOf(job, false), mask, [&](std::uint32_t p, std::uint8_t prev,
                                                           std::uint8_t cur) {
        if ((prev & scl) && (cur & scl) && ((prev ^ cur) & sda)) {
            byteIndex = 0;
            state = 0;
            j = 0;
            byte = 0;
            return;
        }
        if ((prev & scl) || !(cur & scl)) return;

        const unsigned bit = (cur & sda) ? 1 : 0;
        if (j < 8) byte += bit << (7 - j);
        ++j;
        if (j == 3) labelPos = p;
        if (j != 9) return;

        if (byteIndex < UINT32_MAX) ++byteIndex;
        buf.formatRemark(labelPos, "%02X", byte);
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
            if (rw) {
                printAccess(true, address, byte);
                address = nextAddress(address, run.size);
            } else {
                address = byte | addrHigh;
            }
            state = (addressBits <= 11 || rw) ? 3 : 2;
            break;
        case 2:
            address = byte | (address << 8);
            state = 3;
            break;
        default:
            printAccess(rw, address, byte);
            address = nextAddress(address, run.size);
            break;
        }
        j = 0;
        byte = 0;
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
