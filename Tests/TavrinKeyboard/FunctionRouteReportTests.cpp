#include "Tavrin/Keyboard/FunctionRouteReport.h"

#include "Base/Uuid.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using LunketCore::MappedKey;
using Tavrin::FunctionRouteReport;

// The Fn diagnostics' line names the engine's answer and, for a second press only, the time since
// the first in whole milliseconds, cut rather than rounded, against the interval.
TEST(FunctionRouteReport, NamesTheAnswerAndTimesOnlyASecondPress) {
    const LunketCore::Shortcut escape(SystemValues::KeyCode::Escape, 0, "");
    const LunketCore::MappingRule rule(Base::Uuid::random(), "Fn", std::nullopt, LunketCore::Shortcut(),
                                       escape, true, std::nullopt);
    const MappedKey output(escape, rule);
    const MappedKey waiting(escape, rule, false, true);
    const struct Case {
        FunctionRouteReport report;
        const char *text;
    } cases[] = {
        {{true, nullptr, std::nullopt, false, 0.5, 10.0}, "Fn 按下 · 未匹配 · pending 无"},
        {{true, &waiting, std::nullopt, true, 0.5, 10.0}, "Fn 按下 · 等待中 · pending 有"},
        {{true, &output, 10.0, false, 0.5, 10.125}, "Fn 按下 · 立即输出 ⎋ · pending 无 · 间隔 125ms / 500ms"},
        {{true, nullptr, 10.0, false, 0.3, 10.0999}, "Fn 按下 · 未匹配 · pending 无 · 间隔 99ms / 300ms"},
        {{false, nullptr, 10.0, true, 0.5, 10.2}, "Fn 抬起 · 未匹配 · pending 有"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.report.text(), c.text);
}

} // namespace
