#pragma once
// A DeviceLink over the scripted transport, on simulated time, with a recording platform.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "device/device_protocol.h"
#include "device/scripted_transport.h"
#include "support/recorder_platform.h"

namespace zf::test {

// INFO data bytes of a controller: version, type, byte 3, flags (sent scrambled).
inline Bytes infoData(std::uint16_t version, std::uint8_t type, std::uint32_t flags) {
    Bytes d{static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8), type, 0};
    const Bytes f = le32(flags ^ kInfoFlagsMask);
    d.insert(d.end(), f.begin(), f.end());
    return d;
}

// The boot loader's INFO: bytes 0..3 zero, flags as given.
inline Bytes bootInfo(std::uint32_t flags) {
    Bytes d{0, 0, 0, 0};
    const Bytes f = le32(flags ^ kInfoFlagsMask);
    d.insert(d.end(), f.begin(), f.end());
    return d;
}

struct DeviceLinkFixture : ::testing::Test {
    SimulatedClock clock;
    ScriptedTransport t{clock};
    RecorderPlatform platform;
    SettingsRecord settings{};
    DeviceLink link{t, clock, platform};

    // Pipes open and the link taken as connected, without any bring-up traffic.
    void openLink(int state = LinkOpen) {
        ASSERT_EQ(link.usbLink.open(), 0);
        link.linkOpen = 1;
        link.linkState = state;
    }

    // A well-behaved controller in application (version != 0) or boot mode (version 0).
    struct Controller {
        std::uint16_t version = 0x0100;
        std::uint8_t type = kDeviceType;
        std::uint32_t flags = kInfoFlagUpdatable;
        bool answersPing = true;
        bool silent = false;
        int infoRequests = 0;
        std::vector<Chunk> operator()(const Bytes& w) {
            if (silent || w.empty()) return {};
            if (w == Bytes{cmd::PING})
                return answersPing ? std::vector<Chunk>{{Bytes{0}}} : std::vector<Chunk>{};
            if (w == Bytes{cmd::INFO}) {
                ++infoRequests;
                if (version == 0) return {{frame(4, bootInfo(flags))}};
                return {{frame(4, infoData(version, type, flags))}};
            }
            if (w == Bytes{cmd::INFO_EXT, 1}) return {{frame(4, Bytes(32, 0x11))}};
            return {};
        }
    };

    std::size_t countWrites(const Bytes& w) const {
        return static_cast<std::size_t>(std::count(t.writes.begin(), t.writes.end(), w));
    }
};

}  // namespace zf::test
