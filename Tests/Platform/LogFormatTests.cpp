/*
 * Checks how log format strings with notes such as `{public}` become plain text, first through
 * `LogFormat::format` with ready-made arguments, then through a `Logger` that writes to the fake
 * desktop's log. The second test passes plain C++ values and reads the finished lines back.
 */
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/LogFormat.h"
#include "Platform/Logger.h"

#include <gtest/gtest.h>

using Platform::LogFormat;

namespace {

TEST(LogFormat, FormatsTheConversionsTheProgramUses) {
    using A = LogFormat::Argument;
    struct Case {
        const char *format;
        std::vector<A> arguments;
        const char *expected;
    };
    // The rows fix the edge cases too: `bool` turns an integer 0 into false, %f gives six
    // decimals, %% takes no argument, a conversion without an argument prints <missing>, and an
    // unknown conversion or a lone % at the end stays as written.
    const Case cases[] = {
        {"event=installed", {}, "event=installed"},
        {"event=tapDisabled type=%{public}u",
         {A(std::uint64_t{4294967294})},
         "event=tapDisabled type=4294967294"},
        {"event=secureInputChanged active=%{bool,public}d",
         {A(true)},
         "event=secureInputChanged active=true"},
        {"event=secureInputChanged active=%{bool,public}d",
         {A(std::int64_t{0})},
         "event=secureInputChanged active=false"},
        {"event=%{public}s timeouts=%ld rebuilds=%ld",
         {A(std::string("health")), A(std::int64_t{2}), A(std::int64_t{-1})},
         "event=health timeouts=2 rebuilds=-1"},
        {"event=slowCallback elapsedMs=%f count=%ld",
         {A(51.5), A(std::int64_t{3})},
         "event=slowCallback elapsedMs=51.500000 count=3"},
        {"100%% %s", {A(std::string("done"))}, "100% done"},
        {"missing %s and %d", {}, "missing <missing> and <missing>"},
        {"unknown %q", {}, "unknown %q"},
        {"trailing %", {}, "trailing %"},
    };
    // The rows share one assertion, so a failure prints the format string to tell which row it
    // was.
    for (const auto &c : cases)
        EXPECT_EQ(LogFormat::format(c.format, c.arguments), c.expected) << c.format;
}

TEST(Logger, WritesFormattedLinesWithItsSubsystemAndCategory) {
    PlatformFakes::FakeDesktop desktop;
    const Platform::Logger log(desktop.logging(), "com.example.tavrin", "application-switcher");
    log.log("event=tapDisabled type=%{public}u", 0xFFFFFFFEu);
    log.log("event=secureInputChanged active=%{bool,public}d", true);
    const auto entries = desktop.logging().entries();
    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].subsystem, "com.example.tavrin");
    EXPECT_EQ(entries[0].category, "application-switcher");
    EXPECT_EQ(entries[0].message, "event=tapDisabled type=4294967294");
    EXPECT_EQ(entries[1].message, "event=secureInputChanged active=true");
}

} // namespace
