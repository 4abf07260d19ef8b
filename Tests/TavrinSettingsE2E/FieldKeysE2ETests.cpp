#include "RuleEditorSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/LongTexts.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace FieldKeysE2ETests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using Document = Quenlar::ConfigurationDocument;

class FieldKeysE2E : public RuleEditorSession {};

// ↓ and ⇧↑ in a name far longer than the piece the field lays out go to the ends of the whole
// name, as in a short one: a letter typed after ↓ is stored at the end, and one typed after ⇧↑
// replaces everything before the caret.
TEST_F(FieldKeysE2E, UpAndDownReachTheEndsOfALongName) {
    const std::string name = TestSupport::distinctCharacters(40'000);
    std::string id;
    {
        auto document = Document();
        const LunketCore::MappingRule rule(Base::Uuid::random(), name, std::nullopt,
                                           LunketCore::Shortcut(KeyCode::J, 0x40000 | 0x80000, "J"),
                                           LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true,
                                           std::nullopt);
        document.keyboard.rules = {rule};
        id = rule.id.string();
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    }
    startProgram();

    openEditor(keyboardRuleName, id);
    focusField(keyboardRuleName);
    pressWith({KeyCode::Command}, KeyCode::LeftArrow);
    pressWith({}, KeyCode::DownArrow);
    pressWith({}, KeyCode::X);
    ASSERT_TRUE(
        waitFor([&] { return controls().value(keyboardRuleName.field) == name + "x"; }, programTimeout));
    saveAndClose(keyboardRuleName);
    EXPECT_TRUE(savedHolds([&](const Document &d) { return d.keyboard.rules.at(0).name == name + "x"; }))
        << "the letter stored at the end";

    openEditor(keyboardRuleName, id);
    focusField(keyboardRuleName);
    pressWith({KeyCode::Command}, KeyCode::RightArrow);
    pressWith({KeyCode::Shift}, KeyCode::UpArrow);
    pressWith({}, KeyCode::Y);
    ASSERT_TRUE(waitFor([&] { return controls().value(keyboardRuleName.field) == "y"; }, programTimeout));
    saveAndClose(keyboardRuleName);
    EXPECT_TRUE(savedHolds([](const Document &d) { return d.keyboard.rules.at(0).name == "y"; }))
        << "the letter alone";
}

} // namespace

} // namespace FieldKeysE2ETests
