// Writes the binary seeds of the fuzz targets into CORPUS_DIR/<target>/: a settings record with
// its checksum, captures of each format, a clipboard block, an emulator record, firmware files,
// the controller's replies, a decoder log, and transcripts of the controller's side of whole
// exchanges (probe, recording, scope, update) in the read-script form of device_fuzz_harness.h.
// Run it after a format changes: make_fuzz_corpus fuzz/corpus
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/clipboard_block.h"
#include "capture/interchange.h"
#include "config/settings.h"
#include "decoders/decoder_context.h"
#include "device/clock.h"
#include "device/device_protocol.h"
#include "device/firmware_update.h"
#include "device/sim/scenarios.h"
#include "device/sim/sim_controller.h"
#include "fuzz_temp_dir.h"
#include "instruments/emulator_config.h"
#include "instruments/scope_model.h"
#include "session/capture_documents.h"
#include "session/firmware_reports.h"
#include "session/recording.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Corpus root from the command line, set in main before any seed is written; every put writes
// beneath it.
std::string gRoot;

// Creates the target's directory if needed and replaces any file of the same name. A failed write
// ends the whole program with status 1.
void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = fs::path(gRoot) / target;
    fs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

void put(const std::string& target, const std::string& name, const std::string& text) {
    put(target, name, Bytes(text.begin(), text.end()));
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty result.
Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(f), {}};
}

// Takes the first part by value and appends the second, so nested calls build a seed front to
// back.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Input levels of a simulator scenario, one sample per microsecond from time 0.
Bytes scenarioSamples(std::string_view scenario, std::size_t n) {
    const auto s = zf::makeScenario(scenario);
    Bytes out(n);
    // Sample i is taken at levelsAt(i * 1000), so sample 3 reads the scenario at 3000.
    for (std::size_t i = 0; i < n; ++i) out[i] = s->levelsAt(i * 1000ull);
    return out;
}

// A transport that hands the simulated controller's replies through and writes down every read
// as a step of the fuzz targets' read script.
class ScriptRecorder : public zf::Transport {
public:
    // Owns the simulator. sim() gives the seed generators access to set faults and versions on it.
    explicit ScriptRecorder(std::unique_ptr<zf::SimController> sim) : sim_(std::move(sim)) {}
    zf::SimController& sim() { return *sim_; }
    Bytes script;

    std::vector<std::string> enumeratePorts() override { return sim_->enumeratePorts(); }
    int open() override { return sim_->open(); }
    void close() override { sim_->close(); }
    bool isOpen() const override { return sim_->isOpen(); }
    int write(const std::uint8_t* d, std::size_t n, std::size_t* w, std::uint32_t t) override {
        return sim_->write(d, n, w, t);
    }
    int read(std::uint8_t* out, std::size_t capacity, std::size_t* got,
             std::uint32_t timeoutMs) override {
        std::size_t n = 0;
        const int r = sim_->read(out, capacity, &n, timeoutMs);
        if (got) *got = n;
        // A time-out becomes a single 0x00 step. A successful read of n bytes becomes
        // length-prefixed steps: 500 bytes give 0xEF (239), 0xEF (239) and 22. A successful read
        // of zero bytes, or any other result, adds nothing.
        if (r == zf::kLinkTimeout) script.push_back(0x00);
        // Long transfers become several steps of at most 0xEF bytes.
        for (std::size_t at = 0; r == zf::kLinkOk && at < n; at += 0xEF) {
            // Length bytes therefore stay at or below 0xEF, below the 0xF0 and higher bytes that
            // the hand-made seeds in exchangeSeeds begin their other steps with.
            const std::size_t k = std::min<std::size_t>(0xEF, n - at);
            script.push_back(static_cast<std::uint8_t>(k));
            script.insert(script.end(), out + at, out + at + k);
        }
        return r;
    }
    int driverSelect(std::uint8_t v) override { return sim_->driverSelect(v); }
    int driverReset() override { return sim_->driverReset(); }
    int driverResync() override { return sim_->driverResync(); }
    std::uint32_t deviceCount() override { return sim_->deviceCount(); }

private:
    std::unique_ptr<zf::SimController> sim_;
};

// One workbench in a temporary folder, started with simulation on; attach swaps in a recording
// transport before each transcript.
struct Bench {
    zf::fuzz::FuzzTempDir folder{"corpus"};
    zf::RecorderPlatform ui;
    std::unique_ptr<zf::Workbench> wb;
    ScriptRecorder* recorder = nullptr;

    Bench() {
        zf::DeviceOptions options;
        options.simulate = true;
        wb = std::make_unique<zf::Workbench>(ui, zf::pathsFor(folder.path()), options);
        wb->startUp();
    }
    void attach(std::string_view scenario = "") {
        // Torn down in reverse order of construction: the updater refers to the device and the
        // device refers to the transport. This keeps each object from outliving what it refers to.
        wb->firmware.reset();
        wb->device.reset();
        wb->transport.reset();
        // A fresh clock and simulator for each transcript, so no time or state carries over from
        // the previous one.
        wb->clock = std::make_unique<zf::SimulatedClock>();
        auto sim = zf::makeSimulator(scenario, *wb->clock);
        sim->setScopePhaseNs(0);
        auto t = std::make_unique<ScriptRecorder>(std::move(sim));
        // Kept before ownership moves into the workbench. It stays valid until the next attach
        // replaces the transport.
        recorder = t.get();
        wb->transport = std::move(t);
        wb->device = std::make_unique<zf::DeviceLink>(*wb->transport, *wb->clock, ui);
        zf::warnOfBootLoader(*wb->device, ui);
        wb->firmware = std::make_unique<zf::FirmwareUpdater>(*wb->device, ui);
        zf::showFirmwareReports(*wb->firmware, ui);
    }
    // The script so far, with the settings byte in front, cut to keep seeds small.
    Bytes seed(std::uint8_t first, std::size_t limit = 8192) const {
        // The settings byte becomes data[0] of the target's input, followed by at most limit bytes
        // of script. A 10000-byte script with the default limit gives an 8193-byte seed.
        Bytes s{first};
        s.insert(s.end(), recorder->script.begin(),
                 recorder->script.begin() + std::min(limit, recorder->script.size()));
        return s;
    }
};

// Each record is written with saveSettings and read back, so the seed holds exactly what
// saveSettings produces, checksum included.
void settingsSeeds(Bench& b) {
    zf::SettingsRecord r{};
    zf::makeNewSettings(r);
    const std::string path = b.folder.file("zftool.dat");
    zf::saveSettings(r, path);
    put("settings", "new-record", readFile(path));
    r.channelCount = 4;
    r.bufferSize = 1024;
    r.logicRate = 2000000;
    zf::saveSettings(r, path);
    put("settings", "four-channels", readFile(path));
}

void captureSeeds(Bench& b) {
    zf::Workbench& wb = *b.wb;
    const Bytes samples = scenarioSamples("i2c-eeprom", 2000);
    wb.logicBuffer.clearAll();
    wb.logicBuffer.writeSamples(0, samples.data(), samples.size());
    wb.logicBuffer.setRecordLength(static_cast<std::uint32_t>(samples.size()));
    // Forty remark bytes, positions 100 to 139, so the saved captures carry remarks.
    for (std::uint32_t p = 100; p < 140; ++p) wb.logicBuffer.writableRemarks()[p] = 0x41;
    wb.settings.showRemarks = 1;
    wb.settingsChanged();
    wb.settings.channelCount = 2;
    wb.settings.logicRate = 1000000;
    wb.channels[0].name = "SCL";
    wb.channels[1].name = "SDA";
    const Bytes analog = [] {
        Bytes a(1500);
        // A ramp from 28 to 227 that repeats every 200 samples: i = 0 gives 28, i = 199 gives 227,
        // i = 200 gives 28 again.
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(128 + (i % 200) - 100);
        return a;
    }();
    wb.scopeBuffer.clearAll();
    wb.scopeBuffer.writeSamples(0, analog.data(), analog.size());
    wb.scopeBuffer.setRecordLength(static_cast<std::uint32_t>(analog.size()));

    // Each capture is saved into the temporary folder with saveCapture, then copied into its
    // target's directory.
    struct Out {
        zf::CaptureKind kind;
        const char* name;
        zf::CaptureFormat format;
        const char* target;
    };
    const Out outs[] = {
        {zf::CaptureKind::Logic, "i2c.rvd", zf::CaptureFormat::Native, "capture_native"},
        {zf::CaptureKind::Scope, "sine.rva", zf::CaptureFormat::Native, "capture_native"},
        {zf::CaptureKind::Logic, "i2c.raw", zf::CaptureFormat::Raw, "capture_raw"},
        {zf::CaptureKind::Logic, "i2c.txt", zf::CaptureFormat::Text, "capture_raw"},
    };
    for (const Out& o : outs) {
        const std::string path = b.folder.file(o.name);
        if (zf::saveCapture(wb, o.kind, path, o.format) != 0) std::exit(1);
        put(o.target, o.name, readFile(path));
    }
    put("vcd_import", "i2c.vcd", zf::exportVcd(wb.logicBuffer, wb.channels, 2, 1000000));
    put("csv_import", "i2c.csv", zf::exportCsv(wb.logicBuffer, wb.channels, 2, 1000000));
    // A second source: 300 counter samples in a 512-sample buffer, exported with 8 channels and
    // the default names from resetChannels.
    const Bytes counter = scenarioSamples("counter", 300);
    zf::SampleBuffer c;
    c.create(512);
    c.writeSamples(0, counter.data(), counter.size());
    c.setRecordLength(static_cast<std::uint32_t>(counter.size()));
    zf::ChannelDescriptors names{};
    zf::resetChannels(names);
    put("vcd_import", "counter.vcd", zf::exportVcd(c, names, 8, 3000000));
    put("csv_import", "counter.csv", zf::exportCsv(c, names, 8, 3000000));

    // Cursor 500, all channels, remarks shown and 8 channels, then the block.
    const Bytes block = zf::encodeClipboardBlock(std::span<const std::uint8_t>(samples.data(), 600));
    // 0xF4, 0x01 is 500 in little-endian order, the cursor; the block holds the first 600 I2C
    // samples.
    put("clipboard_block", "i2c-at-500", join({0xF4, 0x01, 0xFF, 0x0F}, block));
    // By the same layout the cursor is 0x7FF0, 32752, far past the 300 counter samples in the
    // block.
    put("clipboard_block", "counter-past-end", join({0xF0, 0x7F, 0x03, 0x02},
        zf::encodeClipboardBlock(std::span<const std::uint8_t>(counter.data(), counter.size()))));
}

// For each case the seed is the index byte, the view byte, eight 4-byte parameters, eight channel
// bytes, then 6000 samples. The header is 2 + 32 + 8 = 42 bytes.
void decoderSeeds(Bench& b) {
    zf::Workbench& wb = *b.wb;
    zf::ChipCatalogue& cat = wb.decoders.catalogue;
    struct Case {
        const char* chip;
        const char* scenario;
        std::uint32_t baud;  // 0: leave the parameters as they are
    };
    const Case cases[] = {{"24C02", "i2c-eeprom", 0},
                          {"Serial Async.", "uart", 9600},
                          {"CAN", "can", 125000},
                          {"Dallas 1Wire", "onewire", 0},
                          {"25C020", "spi-eeprom", 0}};
    std::string log;
    for (const Case& c : cases) {
        // The loop does not stop at a match, so the last entry with the name wins.
        std::uint32_t index = cat.entryCount();
        for (std::uint32_t i = 0; i < cat.entryCount(); ++i)
            if (cat.entries[i].name == c.chip) index = i;
        // Cases are skipped when the chip is missing, or when its index does not fit the seed's
        // single index byte.
        if (index == cat.entryCount() || index > 255) {
            std::fprintf(stderr, "no catalogue entry %s\n", c.chip);
            continue;
        }
        wb.settings.chipIndex = index;
        zf::syncChipSelection(wb.settings, cat);
        zf::DecoderEnv env = zf::decoderEnv(wb);
        zf::prepareDecoder(env);
        auto params = zf::configurationParams(cat, index);
        Bytes seed{static_cast<std::uint8_t>(index), 0x05};  // hex and ascii views
        for (std::size_t i = 0; i < 8; ++i) {
            std::uint32_t v = i < params.size() ? params[i].value : 0;
            if (i < params.size() && params[i].name == "BaudRate" && c.baud) v = c.baud;
            // Little-endian, so a baud rate of 9600 (0x2580) becomes 80 25 00 00. Parameters
            // beyond those the entry has are written as 0.
            for (int k = 0; k < 4; ++k) seed.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
        // Channel numbers from the decoder's channel table, padded with 0 past the used rows.
        for (std::size_t k = 0; k < 8; ++k)
            seed.push_back(k < wb.decoders.channelTable.used()
                               ? static_cast<std::uint8_t>(wb.decoders.channelTable[k].channel)
                               : 0);
        const Bytes samples = scenarioSamples(c.scenario, 6000);
        put("decoders", c.scenario, join(seed, samples));

        // The text the Log tab would receive, for the log viewer.
        for (std::size_t i = 0; i < params.size() && i < 8; ++i)
            if (params[i].name == "BaudRate" && c.baud) params[i].value = c.baud;
        // The same samples are loaded into the logic buffer so that one decoder frame can be run
        // over them for the log seed.
        zf::SampleBuffer& lb = wb.logicBuffer;
        lb.clearAll();
        lb.writeSamples(0, samples.data(), samples.size());
        lb.setRecordLength(static_cast<std::uint32_t>(samples.size()));
        lb.extendLast(lb.recordLength());
        wb.settings.logicRate = 1000000;
        wb.settings.viewHex = 1;
        wb.settings.viewAscii = 1;
        env.state.run.runStart = 0;
        std::string out;
        zf::runDecoderFrame(env, out, 0, 1);
        log += out;
    }
    // The output of all the cases, one after another, in a single log seed.
    put("log_open", "decoders.log", log);
    put("log_open", "mixed-bytes.txt",
        std::string("caf\xc3\xa9 \xe2\x82\xac data \xff\xfe\x00 cut \xe2\x82\r\nend\xf0\x9f", 40));
}

// The controller's bytes for single requests, for the reply reader.
void replySeeds() {
    // A simulator of its own without the script recorder, so these seeds are the reply bytes
    // themselves rather than a read script.
    zf::SimulatedClock clock;
    auto sim = zf::makeSimulator("", clock);
    sim->open();
    // Writes the request, then gathers reads of up to 4096 bytes until a read fails or returns
    // nothing. Everything the simulator sends for one request ends up in one block.
    auto ask = [&](const Bytes& request) {
        std::size_t w = 0;
        sim->write(request.data(), request.size(), &w, 100);
        Bytes out;
        std::uint8_t buf[4096];
        for (;;) {
            std::size_t got = 0;
            if (sim->read(buf, sizeof buf, &got, 500) != 0 || got == 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    };
    const Bytes info = ask({0x01});
    const Bytes serial = ask({0x02});
    // 0x2C, 0x01 is 0x012C = 300 in little-endian order.
    const Bytes mem = ask({0xA0, 0x03, 0, 0, 0, 0, 0x2C, 0x01, 0, 0});  // 300 bytes of area 3
    // The two leading bytes are the reply reader's capacity and split bytes: 0xFF gives a 255-byte
    // buffer, and 0x07 gives pieces of 7 % 64 + 1 = 8 bytes.
    put("reply_reader", "info-serial", join(join({0xFF, 0x07}, info), serial));
    // Capacity 64 and pieces of 0x3F % 64 + 1 = 64 bytes.
    put("reply_reader", "memory-300", join({0x40, 0x3F}, mem));
    // Both faults are set before the last request, so its reply carries them. The leading 0x20,
    // 0x00 give a 32-byte buffer and 1-byte pieces.
    sim->setFault(zf::SimFault::Notices);
    sim->setFault(zf::SimFault::BusyFrames);
    put("reply_reader", "busy-and-notices", join({0x20, 0x00}, ask({0x01})));
}

void fileSeeds(Bench& b) {
    put("firmware_files", "image-2.00", zf::makeFirmwareImage(0x0200, 32768));
    put("firmware_files", "image-small", zf::makeFirmwareImage(0x0101, 300, 7));
    put("firmware_files", "flasher", zf::makeFlasherModule());
    zf::EmulatorRecord r = zf::makeNewEmulatorRecord();
    // Clamped before the two fields are changed, so the saved record starts from in-range values.
    zf::clampRecord(r);
    r.emulatorMode = 1;
    r.baudRate = 115200;
    const std::string path = b.folder.file("uart.emu");
    if (zf::saveEmulatorFile(b.ui, path, r) != 0) std::exit(1);
    put("emulator_record", "uart.emu", readFile(path));
}

// Each transcript starts with attach, so its script holds only that exchange's reads.
void exchangeSeeds(Bench& b) {
    zf::Workbench& wb = *b.wb;
    // Probe: connect, the firmware check, identity and serial.
    for (const std::uint8_t first : {0x00, 0x01, 0x06}) {
        b.attach();
        if (first & 1) b.recorder->sim().setFirmwareVersion(0);
        if (first & 2) b.recorder->sim().setFault(zf::SimFault::Notices);
        if (first & 4) b.recorder->sim().setFault(zf::SimFault::BusyFrames);
        // No answers prepared, so none are left over from the previous pass.
        b.ui.answers.clear();
        wb.openController(false);
        std::uint8_t serial[16];
        // Info and serial are read only on a ready link, as the probe target does.
        if (wb.device->linkState == zf::LinkReady) {
            wb.device->readInfo();
            wb.device->readSerial(serial);
        }
        wb.device->closeLink();
        put("probe_replies", "transcript-" + std::to_string(first), b.seed(first));
    }
    // Recording: 256 samples untriggered, 1024 triggered on 8 channels.
    for (const std::uint8_t first : {0x20, 0x4F}) {
        b.attach();
        // Decoded as record_replies_fuzz does. 0x20 gives no trigger, ((0x20 >> 1) & 7) + 1 = 1
        // channel and 64 << 2 = 256 samples. 0x4F gives a trigger, 8 channels and 64 << 4 = 1024
        // samples. Bit 7 is clear in both, so the target also uses the default scenario.
        wb.settings.logicTrigger = first & 1;
        wb.settings.channelCount = ((first >> 1) & 7u) + 1;
        wb.settings.bufferSize = 64u << ((first >> 4) & 7u);
        wb.settings.logicRate = 1000000;
        wb.settings.decoderAutorun = 0;
        wb.device->resetLinkInfo();
        wb.device->connect(0);
        zf::record(wb);
        wb.device->closeLink();
        put("record_replies", "transcript-" + std::to_string(first), b.seed(first));
    }
    // Scope: 256 samples free-running and on a rising edge.
    for (const std::uint8_t first : {0x20, 0x21}) {
        b.attach();
        // Decoded as scope_replies_fuzz does: 0x20 % 3 = 2 and 0x21 % 3 = 0. Bit 2 is clear, so
        // the rate is 1000000, and 64 << 2 = 256 samples are requested.
        wb.settings.scopeTrigger = first % 3;
        wb.settings.scopeRate = (first & 0x04) ? 100000 : 1000000;
        wb.settings.bufferRequest = 64u << ((first >> 4) & 7u);
        wb.settings.decoderAutorun = 0;
        wb.device->resetLinkInfo();
        wb.device->connect(0);
        zf::ScopeModel scope(wb);
        scope.singleRecord();
        wb.device->closeLink();
        put("scope_replies", "transcript-" + std::to_string(first), b.seed(first));
    }
    // Update: the start of the staged transfer and of the boot loader's.
    for (const std::uint8_t first : {0x00, 0x01}) {
        b.attach();
        if (first & 1) b.recorder->sim().setFirmwareVersion(0);
        // The boot image version matches the version of the image loaded next.
        b.recorder->sim().setBootImageVersion(0x0200);
        wb.firmware->image.load(zf::makeFirmwareImage(0x0200, 32768));
        wb.firmware->flasher = zf::makeFlasherModule();
        wb.device->resetLinkInfo();
        // Bit 1 is clear in both values, so updateFirmware is passed 0, and only when connect
        // succeeds.
        if (wb.device->connect(0) == 0) wb.firmware->updateFirmware((first & 2) ? 2 : 0);
        wb.device->closeLink();
        // Cut at 4096 bytes, half the default limit.
        put("update_replies", "transcript-" + std::to_string(first), b.seed(first, 4096));
    }
    // Steps that change what the controller says: a time-out, a flipped byte, a cut transfer,
    // an unplug; each after the settings byte.
    for (const char* target : {"probe_replies", "record_replies", "scope_replies", "update_replies"}) {
        // Hand-written seeds, the same for all four targets. 0x20 is their settings byte, and a
        // lone 0x20 leaves the read script empty.
        put(target, "pass-through", Bytes{0x20});
        put(target, "first-read-times-out", Bytes{0x20, 0x00});
        put(target, "flipped-checksum", Bytes{0x20, 0xF0, 0xF1, 0x0A, 0x01});
        put(target, "cut-short", Bytes{0x20, 0xF0, 0xF2, 0x03});
        put(target, "unplugged-later", Bytes{0x20, 0xF0, 0xF0, 0xF0, 0xFF});
    }
}

}  // namespace

// Needs exactly one argument, the corpus directory; otherwise it exits with status 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus CORPUS_DIR\n");
        return 2;
    }
    gRoot = argv[1];
    Bench b;
    settingsSeeds(b);
    captureSeeds(b);
    decoderSeeds(b);
    replySeeds();
    fileSeeds(b);
    // Last because its attach replaces the workbench's clock, transport, device and updater, which
    // the earlier generators use as startUp made them.
    exchangeSeeds(b);
    return 0;
}
