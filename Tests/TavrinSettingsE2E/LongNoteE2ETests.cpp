#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
namespace fs = std::filesystem;

class LongNoteE2E : public SettingsWindow {
protected:
    // A node's text under `key`, empty when it has none (a switch's value is a number).
    static std::string textOf(const Json &node, const char *key) {
        const auto found = node.find(key);
        return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
    }
};

// A document may hold a rule whose note runs to a million characters: the program keeps it whole,
// opens on the keyboard page with the note's start (its first 5 000 characters) in the rule's row and answers
// Accessibility look-ups at once (it used to lay the whole note out, for half a minute of work at the start
// and look-ups that timed out).
TEST_F(LongNoteE2E, AMillionCharacterNoteLeavesTheStartAndTheTreeQuick) {
    std::string note;
    for (int i = 0; i < 500'000; ++i)
        note += "说明";
    auto document = Quenlar::ConfigurationDocument();
    const LunketCore::MappingRule rule(Base::Uuid::random(), "长备注", std::nullopt,
                                       LunketCore::Shortcut(4, 0x40000 | 0x80000, "H"),
                                       LunketCore::Shortcut(123, 0, "←"), true, note);
    document.keyboard.rules.push_back(rule);
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    const std::string name = "keyboard.rule." + rule.id.string() + ".name";
    ASSERT_TRUE(controls().waitFor(name, programTimeout));
    for (int lookUp = 0; lookUp < 3; ++lookUp) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(controls().value(name), "长备注");
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "look-up " << lookUp;
    }
    const auto shown = controls().findAll([](const Json &node) {
        return textOf(node, "value").starts_with("说明说明") || textOf(node, "title").starts_with("说明说明");
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(textOf(shown[0], "value").ends_with("…") || textOf(shown[0], "title").ends_with("…"))
        << shown[0].dump().substr(0, 200);
    for (const auto &node : shown)
        for (const char *key : {"title", "value"})
            EXPECT_LT(textOf(node, key).size(), 20'000u) << node.dump().substr(0, 200);
    const auto saved =
        Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
    ASSERT_FALSE(saved.keyboard.rules.empty());
    EXPECT_EQ(saved.keyboard.rules.back().note, note);
}

} // namespace
