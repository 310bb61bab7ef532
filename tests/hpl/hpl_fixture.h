#pragma once
// A compile target built in code: a program area, the program's tables, a channel table and a
// settings record, shaped as the Workbench holds them.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "hpl/compiler.h"
#include "hpl/pcode.h"

namespace zf {
// Readable failure messages: "RegEqu(1, 5)".
inline void PrintTo(const PcodeInstr& in, std::ostream* os) {
    *os << pcodeName(in.op) << "(" << in.a << ", " << in.b << ")";
}
}  // namespace zf

namespace zf::test {

struct HplBench {
    ProgramArea programArea{256 * 1024};
    HplProgram hplProgram;
    struct {
        ChannelTable channelTable;
        int baseDecoder = 0;
    } decoders;
    SettingsRecord settings{};
    HplCompileError error;

    int compile(std::string_view text) {
        HplTarget t = hplTarget(*this);
        return hplCompileText(t, text, &error);
    }

    // The instructions written, inline text slots left out, and the texts in order.
    std::vector<PcodeInstr> code() const {
        std::vector<PcodeInstr> out;
        for (std::size_t s = 0; s < hplProgram.count; ++s) {
            const PcodeInstr in = readSlot(programArea, s);
            out.push_back(in);
            if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) s += in.a;
        }
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (std::size_t s = 0; s < hplProgram.count; ++s) {
            const PcodeInstr in = readSlot(programArea, s);
            if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) {
                out.push_back(readInlineText(programArea, s + 1, in.a));
                s += in.a;
            }
        }
        return out;
    }
    PcodeInstr slot(std::size_t s) const { return readSlot(programArea, s); }
};

inline PcodeInstr I(PcodeOp op, std::uint32_t a = 0, std::uint32_t b = 0) {
    return makeInstr(op, a, b);
}

}  // namespace zf::test
