// The script header: key=value lines before the first section.

#include "base/text_utils.h"
#include "config/settings.h"
#include "hpl/compiler_internal.h"

namespace zf::hplc {

namespace {

std::string withoutQuotes(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : text) {
        if (c == '"') continue;
        if (out.size() >= limit) break;
        out.push_back(c);
    }
    return out;
}

// A token of the name class: neither a number nor a section header, and not empty.
bool nameClass(std::string_view t) {
    return !t.empty() && !(t.front() >= '0' && t.front() <= '9') && t.front() != '[';
}

}  // namespace

void Compiler::headerStatement(const HplToken& key) {
    if (key.delim != Delim::Assign) return syntaxError();
    const std::string_view k = key.text;
    if (equalsNoCase(k, "INFO")) return headerText(t_.program.context.info, kHplInfoChars);
    if (equalsNoCase(k, "INFOFILE"))
        return headerText(t_.program.context.infoFile, kHplInfoFileChars);
    if (equalsNoCase(k, "PIN")) return pinDefinition();

    if (equalsNoCase(k, "DUMPVIEW") || equalsNoCase(k, "CDELAY") || equalsNoCase(k, "BASE")) {
        const HplToken value = next();
        if (!endsStatement(value.delim) || value.text.empty()) return syntaxError();
        const bool number = value.text.front() >= '0' && value.text.front() <= '9';
        if (equalsNoCase(k, "BASE")) {
            if (number) return syntaxError();
            if (equalsNoCase(value.text, "I2C"))
                t_.baseDecoder = 1;
            else if (equalsNoCase(value.text, "SERIAL"))
                t_.baseDecoder = 2;
            else
                namedError(msg::kWrongBase);
            return;
        }
        const auto v = number ? parseHplNumber(value.text) : std::nullopt;
        if (!v) return syntaxError();
        if (equalsNoCase(k, "DUMPVIEW"))
            t_.settings.decoderDumpView = *v;
        else
            t_.program.context.cdelay = *v;
        return;
    }

    // A register definition. System registers and CONST have no definition entry: refused.
    const auto reg = classify(k);
    if (!reg || !reg->isPlainRegister() || reg->reg >= kHplGeneralRegisters) return syntaxError();
    registerDefinition(reg->reg);
}

// INFO and INFOFILE: the text up to the first ')' outside quotes or the end of the line, quotes
// removed. A ',' after the ')' separates the next statement.
void Compiler::headerText(std::string& dst, std::size_t limit) {
    const std::string_view rest = restOfLine();
    std::size_t end = 0;
    bool quoted = false;
    while (end < rest.size() && (quoted || rest[end] != ')')) {
        if (rest[end] == '"') quoted = !quoted;
        ++end;
    }
    dst = withoutQuotes(rest.substr(0, end), limit);
    if (end == 0) return skipLine();
    pos_ += std::min(end + 1, rest.size());
    takeChar(',');
}

void Compiler::pinDefinition() {
    const HplToken name = next();
    if (name.delim != Delim::Comma || !nameClass(name.text)) return syntaxError();
    const auto cls = classify(name.text);
    if (!cls) return syntaxError();
    if (cls->isPlainRegister() || cls->isBareData()) return namedError(msg::kWrongPin);
    const HplToken channel = next();
    if (!endsStatement(channel.delim) || channel.text.empty() ||
        !(channel.text.front() >= '0' && channel.text.front() <= '9'))
        return syntaxError();
    const auto number = parseHplNumber(channel.text);
    // Channel numbers above 31 could never be a bit of the sample word.
    if (!number || *number > kMaxPinChannel) return syntaxError();
    if (pinCount_ >= kHplMaxPins) return namedError(msg::kTooManyPins);

    std::string_view pin = name.text;
    const bool inverted = pin.front() == '#';
    if (inverted) pin.remove_prefix(1);
    if (pin.empty()) return syntaxError();
    // A longer name would be stored cut and could never be matched by a statement that uses it.
    if (pin.size() > kHplPinNameChars) return namedError(msg::kWrongPin);
    ChannelTableEntry& e = t_.channelTable[pinCount_++];
    copyBounded(e.name, pin, kHplPinNameChars + 1);
    e.channel = static_cast<std::int32_t>(*number);
    e.inverted = inverted ? 1 : 0;
}

// Rn = name [, format [, description]]. The description is the rest of the line.
void Compiler::registerDefinition(unsigned reg) {
    const HplToken name = next();
    const auto nameOp = classify(name.text);
    if (!nameOp || nameOp->cls != OperandClass::Name || name.text.empty()) return syntaxError();
    if (name.delim != Delim::Comma && !endsStatement(name.delim)) return syntaxError();

    HplRegisterDefinition def;
    def.name = withoutQuotes(name.text, kHplRegisterNameChars);
    if (!def.name.empty())
        for (const HplRegisterDefinition& other : t_.program.registerDefinitions)
            if (other.name == def.name) return namedError(msg::kRegisterName);

    if (name.delim == Delim::Comma) {
        const HplToken format = next();
        const auto formatOp = classify(format.text);
        if (!formatOp || formatOp->cls != OperandClass::Name || format.text.empty())
            return syntaxError();
        if (format.delim != Delim::Comma && !endsStatement(format.delim)) return syntaxError();
        def.format = format.text.front();
        unsigned width = 0;
        for (std::size_t i = 1; i < format.text.size(); ++i) {
            const char c = format.text[i];
            if (c < '0' || c > '9') break;
            width = std::min(width * 10 + static_cast<unsigned>(c - '0'), 33u);
        }
        def.width = static_cast<std::uint8_t>(std::clamp(width, 1u, 32u));
        if (format.delim == Delim::Comma)
            def.description = withoutQuotes(restOfLine(), kHplDescriptionChars);
    }
    t_.program.registerDefinitions[reg] = std::move(def);
    ++t_.program.registerDefinitionCount;
    skipLine();
}

}  // namespace zf::hplc
