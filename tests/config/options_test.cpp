// The option handles read and write the record's own fields: each accessor is checked against the
// field of that name in the named-field table, with every other field holding a different value.
#include "config/instrument_options.h"
#include "config/view_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/settings_fields.h"

namespace zf {
namespace {

// Pairs a field name with a reader of ViewOptions; the capture-free lambdas below convert to this
// function pointer.
struct Read {
    const char* field;
    std::uint32_t (*read)(const ViewOptions&);
};

// logicRate is reached through sampleRate() on the default panel.
const Read kReads[] = {
    {"zoom", [](const ViewOptions& v) { return v.zoom(); }},
    {"channelCount", [](const ViewOptions& v) { return v.channelCount(); }},
    {"activeMode", [](const ViewOptions& v) { return static_cast<std::uint32_t>(v.activeMode()); }},
    {"bufferSize", [](const ViewOptions& v) { return v.bufferSize(); }},
    {"gridPoints", [](const ViewOptions& v) { return v.gridPoints(); }},
    {"captureMode", [](const ViewOptions& v) { return v.captureMode(); }},
    {"logicRate", [](const ViewOptions& v) { return v.sampleRate(); }},
};

// Every named, writable, unsigned field set to a value of its own (its index, within its width).
SettingsRecord distinctRecord() {
    // Starting from a new record leaves text fields and read-only fields at their new values.
    SettingsRecord r{};
    makeNewSettings(r);
    std::uint32_t n = 1;
    for (const SettingsField& f : settingsFields()) {
        if (!f.writable || f.kind == FieldKind::Text) continue;
        // Byte-wide fields get n % 200 + 1, which stays in 1..200, and wider fields get n + 1000;
        // for the first field, n = 1 gives 2 or 1001.
        const std::uint32_t v = f.width == 1 ? n % 200 + 1 : n + 1000;
        // A field that refuses its value fails the test here, instead of silently keeping its
        // new-record value.
        EXPECT_TRUE(setFieldFromText(r, f, std::to_string(v), nullptr)) << f.name;
        ++n;
    }
    return r;
}

std::uint32_t fieldValue(const SettingsRecord& r, const char* name) {
    const SettingsField* f = findSettingsField(name);
    EXPECT_NE(f, nullptr) << name;
    // Base 0 lets stoul parse both decimal text and the 0x form used for colours; an unknown name
    // gives 0 once its failure has been recorded.
    return f ? static_cast<std::uint32_t>(std::stoul(fieldText(r, *f), nullptr, 0)) : 0;
}

TEST(ViewOptions, EachReadIsItsOwnField) {
    const SettingsRecord r = distinctRecord();
    // The options are built over a mutable copy, while `r` stays the reference the reads are
    // checked against.
    SettingsRecord w = r;
    const ViewOptions v(w);
    for (const Read& c : kReads) EXPECT_EQ(c.read(v), fieldValue(r, c.field)) << c.field;
    // On the Scope panel, sampleRate() reads scopeRate instead of logicRate.
    EXPECT_EQ(ViewOptions(w, CapturePanel::Scope).sampleRate(), fieldValue(r, "scopeRate"));
    for (int i = 0; i < kUsedColors; ++i) {
        const std::string name = "colors[" + std::to_string(i) + "]";
        EXPECT_EQ(v.color(static_cast<ColorIndex>(i)), fieldValue(r, name.c_str())) << name;
    }
    // An index at kUsedColors reads as 0 instead of reaching a neighbouring field.
    EXPECT_EQ(v.color(kUsedColors), 0u);  // outside the view's colours
}

TEST(ViewOptions, EachSwitchIsItsOwnField) {
    using Switch = bool (ViewOptions::*)() const;
    const struct {
        const char* field;
        Switch read;
    } switches[] = {{"gridShow", &ViewOptions::gridShow},
                    {"timeScale", &ViewOptions::timeScale},
                    {"showRemarks", &ViewOptions::showRemarks},
                    {"showDataBits", &ViewOptions::showDataBits}};
    // For each switch in turn, all four are cleared and only that one is set.
    for (const auto& on : switches) {
        SettingsRecord r{};
        makeNewSettings(r);
        for (const auto& s : switches)
            ASSERT_TRUE(setFieldFromText(r, *findSettingsField(s.field), "0", nullptr));
        // Storing 2 instead of 1 checks that any nonzero value reads as on.
        ASSERT_TRUE(setFieldFromText(r, *findSettingsField(on.field), "2", nullptr));
        const ViewOptions v(r);
        for (const auto& s : switches)
            EXPECT_EQ((v.*s.read)(), s.field == on.field) << on.field << " set, " << s.field;
    }
}

// A write changes its own field and no other byte of the record.
TEST(ViewOptions, WritesTouchOnlyTheirField) {
    const struct {
        const char* field;
        std::function<void(SettingsRecord&, std::uint32_t)> write;
    } cases[] = {
        {"zoom", [](SettingsRecord& r, std::uint32_t v) { ViewOptions(r).setZoom(v); }},
        {"captureMode",
         [](SettingsRecord& r, std::uint32_t v) { CaptureOptions(r).setCaptureMode(v); }},
        {"logicRate", [](SettingsRecord& r, std::uint32_t v) { CaptureOptions(r).setRate(v); }},
        {"logicTrigger",
         [](SettingsRecord& r, std::uint32_t v) { CaptureOptions(r).setTrigger(v); }},
        {"scopeRate", [](SettingsRecord& r,
                         std::uint32_t v) { CaptureOptions(r, CapturePanel::Scope).setRate(v); }},
        {"scopeTrigger",
         [](SettingsRecord& r, std::uint32_t v) {
             CaptureOptions(r, CapturePanel::Scope).setTrigger(v);
         }},
        {"targetVcc", [](SettingsRecord& r, std::uint32_t v) { ProbeOptions(r).setTargetVcc(v); }},
        {"generatorPattern",
         [](SettingsRecord& r, std::uint32_t v) { GeneratorOptions(r).setPattern(v); }},
    };
    for (const auto& c : cases) {
        const SettingsRecord before = distinctRecord();
        SettingsRecord after = before;
        // 0x12345678 needs all four bytes, so reading it back also shows that the write covers the
        // field's full width.
        c.write(after, 0x12345678u);
        EXPECT_EQ(fieldValue(after, c.field), 0x12345678u) << c.field;
        const SettingsField& f = *findSettingsField(c.field);
        for (std::size_t i = 0; i < kSettingsSize; ++i) {
            // Every byte outside the field's range [offset, offset + width) must equal its value
            // before the write.
            if (i < f.offset || i >= f.offset + f.width) {
                ASSERT_EQ(after.bytes()[i], before.bytes()[i]) << c.field << " changed byte " << i;
            }
        }
    }
}

TEST(CaptureOptions, ReadsFollowThePanel) {
    const SettingsRecord r0 = distinctRecord();
    SettingsRecord r = r0;
    // A CaptureOptions built without a panel acts on the logic fields.
    const CaptureOptions logic(r), scope(r, CapturePanel::Scope);
    EXPECT_EQ(logic.captureMode(), fieldValue(r0, "captureMode"));
    EXPECT_EQ(scope.captureMode(), fieldValue(r0, "captureMode"));  // shared by both panels
    EXPECT_EQ(logic.rate(), fieldValue(r0, "logicRate"));
    EXPECT_EQ(scope.rate(), fieldValue(r0, "scopeRate"));
    EXPECT_EQ(logic.trigger(), fieldValue(r0, "logicTrigger"));
    EXPECT_EQ(scope.trigger(), fieldValue(r0, "scopeTrigger"));
}

TEST(InstrumentOptions, ReadTheirFields) {
    const SettingsRecord r0 = distinctRecord();
    SettingsRecord r = r0;
    EXPECT_EQ(ProbeOptions(r).targetVcc(), fieldValue(r0, "targetVcc"));
    // GeneratorOptions reads the same targetVcc field as ProbeOptions.
    EXPECT_EQ(GeneratorOptions(r).targetVcc(), fieldValue(r0, "targetVcc"));
    EXPECT_EQ(GeneratorOptions(r).pattern(), fieldValue(r0, "generatorPattern"));
}

}  // namespace
}  // namespace zf
