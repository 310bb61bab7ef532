#pragma once
// A minimal host for talking to the simulated controller in tests: raw request bytes out, and
// an independent reader of the reply framing (its own checksum arithmetic), so that the tests
// check the simulator rather than repeat it.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/clock.h"
#include "device/sim/sim_controller.h"

namespace zf::simtest {

inline std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Frame {
    int code = -1;  // -1: nothing (time-out); -2: the frame broke off
    std::vector<std::uint8_t> data;
    bool checksumOk = false;
    std::vector<std::uint8_t> raw;
};

class Host {
public:
    explicit Host(std::string_view scenario = "") {
        sim = makeSimulator(scenario, clock);
        EXPECT_NE(sim, nullptr);
    }

    int open() { return sim->open(); }

    int send(const std::vector<std::uint8_t>& bytes) {
        std::size_t written = 0;
        const int r = sim->write(bytes.data(), bytes.size(), &written, 1000);
        if (r == 0) {
            EXPECT_EQ(written, bytes.size());
        }
        return r;
    }

    // Next byte of the reply stream, or -1 when a read brings nothing within timeoutMs.
    int byte(std::uint32_t timeoutMs = 400) {
        if (pos_ == buf_.size()) {
            buf_.assign(4096, 0);
            std::size_t got = 0;
            lastRead = sim->read(buf_.data(), buf_.size(), &got, timeoutMs);
            buf_.resize(lastRead == 0 ? got : 0);
            pos_ = 0;
            if (buf_.empty()) return -1;
        }
        return buf_[pos_++];
    }

    // Everything the controller sends until it falls silent.
    std::vector<std::uint8_t> drain(std::uint32_t timeoutMs = 50) {
        std::vector<std::uint8_t> out;
        for (int b; (b = byte(timeoutMs)) >= 0;) out.push_back(static_cast<std::uint8_t>(b));
        return out;
    }

    // One frame as it comes (busy and notice frames included).
    Frame frame(std::uint32_t timeoutMs = 6000) {
        Frame f;
        unsigned sum = 0xFF;
        auto take = [&](std::uint32_t t) {
            const int b = byte(t);
            if (b >= 0) {
                f.raw.push_back(static_cast<std::uint8_t>(b));
                sum += static_cast<unsigned>(b);
            }
            return b;
        };
        const int c = take(timeoutMs);
        if (c < 0) return f;
        f.code = c;
        std::size_t n = 0;
        if (c == 0 || c == 9) {
            f.checksumOk = true;
            return f;
        } else if (c == 1 || c == 2) {
            n = static_cast<std::size_t>(c);
        } else if (c == 3) {
            n = 4;
        } else if (c == 4) {
            const int m = take(400);
            if (m < 0) return broken(f);
            n = static_cast<std::size_t>(m) + 1;
        } else if (c == 5) {
            const int lo = take(400);
            const int hi = lo < 0 ? -1 : take(400);
            if (hi < 0) return broken(f);
            n = static_cast<std::size_t>(lo | (hi << 8));
            if (n == 0) {
                f.checksumOk = true;
                return f;
            }
        } else if (c == 8) {
            const int flag = take(400);
            if (flag < 0) return broken(f);
            n = (flag & 0x80) ? 4 : 8;
        } else if (c >= 128) {
            n = 4;
        } else {
            return f;  // not a reply code
        }
        for (std::size_t i = 0; i < n; ++i) {
            const int b = take(400);
            if (b < 0) return broken(f);
            f.data.push_back(static_cast<std::uint8_t>(b));
        }
        const unsigned expect = sum & 0xFF;
        const int ck = byte(400);
        if (ck < 0) return broken(f);
        f.raw.push_back(static_cast<std::uint8_t>(ck));
        f.checksumOk = static_cast<unsigned>(ck) == expect;
        return f;
    }

    // The next frame that is neither busy nor a notice.
    Frame reply(std::uint32_t timeoutMs = 6000, int* busy = nullptr, int* notices = nullptr) {
        for (int guard = 0; guard < 100000; ++guard) {
            Frame f = frame(timeoutMs);
            if (f.code == 9) {
                if (busy) ++*busy;
                continue;
            }
            if (f.code == 8) {
                if (notices) ++*notices;
                if (f.raw.size() > 1 && (f.raw[1] & 0x80) && f.checksumOk) send({0, 0, 0, 0});
                continue;
            }
            return f;
        }
        return {};
    }

    SimulatedClock clock;
    std::unique_ptr<SimController> sim;
    int lastRead = 0;

private:
    static Frame broken(Frame f) {
        f.code = -2;
        return f;
    }
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
};

}  // namespace zf::simtest
