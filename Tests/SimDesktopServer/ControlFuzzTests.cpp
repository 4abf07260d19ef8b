// A bounded fuzz run of the control commands: commands drawn from the session's own table (its
// help), their arguments from each command's usage mixed with hostile words and numbers. The
// server answers every command at once (none holds its loop, even over a long log and long
// journals), keeps its memory bounded and answers afterwards as before.
// Run by the ctest entry `SimDesktopServer.ControlFuzz` (label `fuzz`): a few seconds.
#include "TestSession.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

using Json = nlohmann::json;
using SimDesktop::ClientError;
using TestSupport::waitFor;

namespace {

struct Entry {
    std::vector<std::string> words;
    std::vector<std::vector<std::string>>
        slotChoices; // per usage token, its literal choices (empty: any value)
};

const std::vector<std::string> Hostile = {
    "0",   "1",         "-1",   "2",    "25",   "1000",   "65535",     "4294967296", "-2147483649",
    "1e9", "1e308",     "nan",  "inf",  "-inf", "0x10",   "0.5",       "12abc",      "",
    "abc", "é",         "/",    "..",   "*",    "always", "on",        "off",        "{}",
    "[]",  "{\"a\":1}", "null", "true", "1,2",  "x,y",    "--repeats", "--changes",  "--scale"};

// Commands that would end the session or hold answers back for long on purpose.
const std::set<std::string> Excluded = {"shutdown", "launch delay", "hid device ready-delay", "dock click"};

bool isLiteral(const std::string &token) {
    return token.find_first_of("<[|…") == std::string::npos && token.rfind("--", 0) != 0;
}

std::vector<Entry> tableOf(TestSession &s) {
    std::vector<Entry> out;
    std::istringstream help(s.run({"help"}).get<std::string>());
    std::string line;
    while (std::getline(help, line)) {
        if (line.rfind("  ", 0) != 0)
            continue;
        std::istringstream tokens(line);
        std::string token;
        Entry e;
        bool inWords = true;
        while (tokens >> token) {
            inWords = inWords && isLiteral(token);
            if (inWords) {
                e.words.push_back(token);
                continue;
            }
            std::string bare;
            for (char c : token)
                if (c != '[' && c != ']')
                    bare += c;
            std::vector<std::string> choices;
            if (bare.find('<') == std::string::npos && bare.find("…") == std::string::npos) {
                std::istringstream alternatives(bare);
                std::string choice;
                while (std::getline(alternatives, choice, '|'))
                    choices.push_back(choice);
            }
            e.slotChoices.push_back(choices);
        }
        std::string joined;
        for (const auto &w : e.words)
            joined += (joined.empty() ? "" : " ") + w;
        if (!Excluded.count(joined))
            out.push_back(e);
    }
    return out;
}

std::vector<std::string> commandFrom(const Entry &e, std::mt19937 &rng) {
    auto pick = [&](const std::vector<std::string> &from) { return from[rng() % from.size()]; };
    std::vector<std::string> argv = e.words;
    for (const auto &choices : e.slotChoices)
        if (rng() % 4 != 0) // sometimes left out
            argv.push_back(choices.empty() || rng() % 5 == 0 ? pick(Hostile) : pick(choices));
    if (rng() % 6 == 0)
        argv.push_back(pick(Hostile));
    return argv;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

TEST(ControlFuzz, EveryCommandIsAnsweredAndMemoryStaysBounded) {
    if (!std::getenv("SIMDESK_FUZZ"))
        GTEST_SKIP() << "run by the ctest entry SimDesktopServer.ControlFuzz";
    TestSession s;
    ASSERT_TRUE(
        waitFor([&] { return !s.control().apps("com.apple.finder").empty(); }, std::chrono::seconds(5)));
    auto front = s.app("com.test.front");
    // A long log and journals longer than a reply, so no reading command gets an easy session.
    s.growLog(50 << 20);
    const std::string longUrl = "https://example.com/?" + std::string(120 << 10, 'q');
    for (int i = 0; i < 20; ++i)
        s.run({"open", longUrl});
    EXPECT_EQ(s.run({"opens"}).size(), 20u);
    const std::vector<Entry> table = tableOf(s);
    ASSERT_GT(table.size(), 100u);
    std::mt19937 rng(20261214);
    int answered = 0, refused = 0;
    long baseline = 0;
    std::chrono::steady_clock::duration slowest{};
    for (int i = 0; i < 3000; ++i) {
        if (i == 300)
            baseline = residentKiB(s.server().pid());
        const auto argv = commandFrom(table[rng() % table.size()], rng);
        const auto sent = std::chrono::steady_clock::now();
        try {
            s.run(argv);
            ++answered;
        } catch (const ClientError &e) {
            ASSERT_EQ(e.kind(), ClientError::Kind::Refused) << argv[0] << ": " << e.what();
            ++refused;
        }
        slowest = std::max(slowest, std::chrono::steady_clock::now() - sent);
    }
    EXPECT_GT(answered, 100);
    EXPECT_GT(refused, 100);
    EXPECT_LT(residentKiB(s.server().pid()) - baseline, 64 * 1024);
    EXPECT_LT(slowest, std::chrono::seconds(2)) << "a command held the server's loop";
    EXPECT_NO_THROW(s.run({"status"}));
    EXPECT_NO_THROW(s.client(SimDesktop::Role::Control)->control({"apps"}));
}
