/*
 * Checks how parseSimFaults turns a comma-separated list of names into a plan, how applySimFaults
 * hands that plan to a simulator, and how the byte-count unplug behaves. parseSimFaults returns an
 * optional plan and fills an error string when it refuses the text. applySimFaults takes the plan
 * and sets the matching state on a SimController built by simtest::Host. The last test bypasses
 * the parser: it sets the unplug count on the simulator and reads through Host.
 */
#include "device/sim/sim_faults.h"

#include <gtest/gtest.h>

#include "device/sim/sim_test_host.h"

namespace zf {
namespace {

using simtest::Host;

TEST(SimFaultNames, ParseEveryNameAndRejectTheRest) {
    // The faults field is the OR of SimFault bits. In unplugAfter and refusedBlock, -1 means the
    // name was absent. The expected fields of refused texts are never compared.
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t faults;
        std::int64_t unplugAfter;
        std::int64_t refusedBlock;
        bool bootLoader;
    };
    // Each SimFault enumerator is its own bit in plan->faults, so a list's expected mask is the OR
    // of its names' bits.
    const auto bit = [](SimFault f) { return static_cast<std::uint32_t>(f); };
    // Both the empty text and a text of only blanks and commas give the empty plan. "unplug" and
    // "boot-loader" set only their own fields, with no fault bits. "refuse-block" without a number
    // leaves refusedBlock at -1. The refused texts are a capitalised name, a number on a name that
    // takes none, and an empty, negative, trailing-letter or overflowing number. Also refused are
    // 65536 for a block, an underscore, and an unknown name after an empty item.
    const Case cases[] = {
        {"", true, 0, -1, -1, false},
        {" , ,", true, 0, -1, -1, false},
        {"short-reply", true, bit(SimFault::ShortReply), -1, -1, false},
        {"bad-checksum, silence", true, bit(SimFault::BadChecksum) | bit(SimFault::Silence), -1,
         -1, false},
        {"busy-frames,busy-storm,notices", true,
         bit(SimFault::BusyFrames) | bit(SimFault::BusyStorm) | bit(SimFault::Notices), -1, -1,
         false},
        {"no-trigger", true, bit(SimFault::NoTrigger), -1, -1, false},
        {"unplug", true, 0, 0, -1, false},
        {"unplug:4096", true, 0, 4096, -1, false},
        {"refuse-block", true, bit(SimFault::RefuseUpdateBlock), -1, -1, false},
        {"refuse-block:0", true, bit(SimFault::RefuseUpdateBlock), -1, 0, false},
        {"boot-loader", true, 0, -1, -1, true},
        {"Silence", false, 0, 0, 0, false},
        {"silence:3", false, 0, 0, 0, false},
        {"unplug:", false, 0, 0, 0, false},
        {"unplug:-1", false, 0, 0, 0, false},
        {"unplug:12x", false, 0, 0, 0, false},
        {"unplug:99999999999999999999", false, 0, 0, 0, false},
        {"refuse-block:65536", false, 0, 0, 0, false},
        {"short_reply", false, 0, 0, 0, false},
        {"silence,,nosuch", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Tags every failure inside the loop with the input text.
        SCOPED_TRACE(c.text);
        std::string error;
        const auto plan = parseSimFaults(c.text, &error);
        ASSERT_EQ(plan.has_value(), c.ok);
        if (!c.ok) {
            // A refusal must name ZFTOOL_SIM_FAULTS and list the accepted names; busy-storm stands
            // in for the whole list.
            EXPECT_NE(error.find("ZFTOOL_SIM_FAULTS"), std::string::npos) << error;
            EXPECT_NE(error.find("busy-storm"), std::string::npos) << error;  // the known names
            continue;
        }
        EXPECT_EQ(plan->faults, c.faults);
        EXPECT_EQ(plan->unplugAfterBytes, c.unplugAfter);
        EXPECT_EQ(plan->refusedBlock, c.refusedBlock);
        EXPECT_EQ(plan->bootLoader, c.bootLoader);
    }
}

TEST(SimFaultNames, AppliedToASimulator) {
    Host h;
    // The parse result is dereferenced unchecked, so this text must stay valid. With unplug:0 the
    // device is gone as soon as the plan is applied.
    applySimFaults(*h.sim, *parseSimFaults("busy-frames,boot-loader,unplug:0", nullptr));
    EXPECT_TRUE(h.sim->hasFault(SimFault::BusyFrames));
    EXPECT_TRUE(h.sim->inBootLoader());
    EXPECT_EQ(h.sim->deviceCount(), 0u);  // unplugged before anything was read
}

TEST(SimFaultNames, UnplugAfterBytesCutsTheReadThatReachesTheCount) {
    Host h;
    ASSERT_EQ(h.open(), 0);
    h.sim->setUnplugAfterBytes(5);
    h.send({0x01});  // INFO: a counted block of 8 and its checksum, 11 bytes
    std::uint8_t buf[64];
    std::size_t got = 0;
    // The reply is 11 bytes, but the read still succeeds with only the first 5. Reaching the count
    // removes the device at once.
    ASSERT_EQ(h.sim->read(buf, sizeof buf, &got, 200), 0);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(h.sim->deviceCount(), 0u);
    // Once gone, a read reports kSimDeviceGone and zero bytes rather than timing out.
    EXPECT_EQ(h.sim->read(buf, sizeof buf, &got, 200), kSimDeviceGone);
    EXPECT_EQ(got, 0u);
    // Cleared faults bring it back for good.
    h.sim->clearFaults();
    // After clearFaults, closing and reopening gives a device whose full 11-byte reply comes
    // through.
    h.sim->close();
    ASSERT_EQ(h.open(), 0);
    h.send({0x01});
    EXPECT_EQ(h.drain().size(), 11u);
}

}  // namespace
}  // namespace zf
