#pragma once
// A fake controller link for tests: every write is recorded (and may be checked against a
// script of expected writes); replies become readable only after the write they answer, as
// chunks that model single bulk transfers, silences (a read that times out) and endless
// streams. Time passes on a SimulatedClock: a silent read costs its full time-out at once.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/clock.h"
#include "device/transport.h"

namespace zf::test {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    Bytes bytes;
    bool silence = false;  // one read times out here
    bool endless = false;  // bytes repeat for ever
};

inline Chunk silence() { return Chunk{{}, true, false}; }
inline Chunk endless(Bytes pattern) { return Chunk{std::move(pattern), false, true}; }

// A framed reply as the controller sends it, checksum included.
inline Bytes frame(std::uint8_t code, const Bytes& data) {
    Bytes out{code};
    if (code == 4) out.push_back(static_cast<std::uint8_t>(data.size() - 1));
    if (code == 5) {
        out.push_back(static_cast<std::uint8_t>(data.size()));
        out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    }
    out.insert(out.end(), data.begin(), data.end());
    unsigned sum = 0xFF;
    for (std::uint8_t b : out) sum += b;
    out.push_back(static_cast<std::uint8_t>(sum));
    return out;
}

inline Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ScriptedTransport : public Transport {
public:
    explicit ScriptedTransport(SimulatedClock& clock) : clock_(clock) {}

    // --- the script ---
    // The next write must equal `write`; its replies follow it.
    void expect(Bytes write, std::vector<Chunk> replies = {}) {
        script_.push_back({std::move(write), std::move(replies)});
    }
    // Readable at once.
    void feed(Chunk c) { pending_.push_back(std::move(c)); }
    void feed(Bytes b) { feed(Chunk{std::move(b)}); }
    // Answers writes once the script is used up.
    std::function<std::vector<Chunk>(const Bytes&)> responder;
    // Decides a write's result (0 = moved); a failing write moves nothing.
    std::function<int(const Bytes&)> writeResult;
    // The attached-controller count; by default `count`.
    std::function<std::uint32_t()> countFn;

    // --- what happened ---
    std::vector<Bytes> writes;
    std::vector<std::uint32_t> writeTimeouts;
    std::vector<std::uint32_t> readTimeouts;
    std::vector<std::string> problems;
    int opens = 0, resets = 0, resyncs = 0, selects = 0;

    // --- settings ---
    int openResult = 0;
    std::uint32_t count = 1;
    std::uint32_t msPerRead = 1;
    std::size_t maxReadBytes = SIZE_MAX;  // a transfer brings at most this much
    std::vector<std::string> ports = {"usb#vid_16c0&pid_05dc#1-2"};

    bool allConsumed() const { return script_.empty() && pending_.empty(); }
    std::size_t pendingBytes() const {
        std::size_t n = 0;
        for (const Chunk& c : pending_) n += c.bytes.size();
        return n;
    }
    // Writes flattened, for byte-sequence checks.
    Bytes written() const {
        Bytes all;
        for (const Bytes& w : writes) all.insert(all.end(), w.begin(), w.end());
        return all;
    }

    std::vector<std::string> enumeratePorts() override { return ports; }
    int open() override {
        ++opens;
        if (openResult != 0) return openResult;
        open_ = true;
        return 0;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

    int write(const std::uint8_t* data, std::size_t length, std::size_t* written,
              std::uint32_t timeoutMs) override {
        *written = 0;
        if (!open_) return kLinkNoHandle;
        Bytes w(data, data + length);
        writes.push_back(w);
        writeTimeouts.push_back(timeoutMs);
        if (writeResult) {
            if (const int r = writeResult(w); r != 0) return r;
        }
        if (!script_.empty()) {
            Step step = std::move(script_.front());
            script_.pop_front();
            if (step.write != w)
                problems.push_back("unexpected write #" + std::to_string(writes.size()));
            for (Chunk& c : step.replies) pending_.push_back(std::move(c));
        } else if (responder) {
            for (Chunk& c : responder(w)) pending_.push_back(std::move(c));
        }
        *written = length;
        return 0;
    }

    int read(std::uint8_t* data, std::size_t capacity, std::size_t* got,
             std::uint32_t timeoutMs) override {
        *got = 0;
        if (!open_) return kLinkNoHandle;
        readTimeouts.push_back(timeoutMs);
        if (pending_.empty() || pending_.front().silence) {
            if (!pending_.empty()) pending_.pop_front();
            clock_.sleepMs(timeoutMs);
            return kLinkTimeout;
        }
        Chunk& c = pending_.front();
        capacity = std::min(capacity, maxReadBytes);
        std::size_t n = 0;
        if (c.endless) {
            for (; n < capacity && !c.bytes.empty(); ++n) {
                data[n] = c.bytes[endlessPos_];
                endlessPos_ = (endlessPos_ + 1) % c.bytes.size();
            }
        } else {
            n = std::min(capacity, c.bytes.size());
            std::copy_n(c.bytes.begin(), n, data);
            c.bytes.erase(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            if (c.bytes.empty()) pending_.pop_front();
        }
        clock_.sleepMs(msPerRead);
        *got = n;
        return 0;
    }

    int driverSelect(std::uint8_t) override {
        ++selects;
        return 0;
    }
    int driverReset() override {
        ++resets;
        return 0;
    }
    int driverResync() override {
        ++resyncs;
        return 0;
    }
    std::uint32_t deviceCount() override { return countFn ? countFn() : count; }

    void clearPending() { pending_.clear(); }

private:
    struct Step {
        Bytes write;
        std::vector<Chunk> replies;
    };
    SimulatedClock& clock_;
    std::deque<Step> script_;
    std::deque<Chunk> pending_;
    std::size_t endlessPos_ = 0;
    bool open_ = false;
};

}  // namespace zf::test
