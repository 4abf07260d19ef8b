#include "Ruskell/NativeReleaseNotes.h"
#include "Ruskell/NativeUpdatePrompt.h"

#include <gmock/gmock.h>

namespace Ruskell {
namespace {

// Notes longer than an alert can carry are cut, and the last line says so in the user's language.
TEST(NativeUpdatePrompt, NotesTooLongForTheAlertAreCutWithALineSayingSo) {
    NativeUpdateManifest manifest;
    manifest.version = "2.0";
    manifest.releaseNotes = std::string(200'000, 'a');
    for (const auto &[languages, note] : std::vector<std::pair<NativeUpdatePrompt::Languages, std::string>>{
             {std::vector<std::string>{"zh-Hans"}, "更新说明过长，仅显示开头部分。"},
             {std::vector<std::string>{"en"},
              "The release notes are too long; only the beginning is shown."}}) {
        const auto prompt = NativeUpdatePrompt::available(manifest, "Tavrin", languages);
        ASSERT_TRUE(prompt.releaseNotes);
        EXPECT_LE(prompt.releaseNotes->size(), NativeReleaseNotes::markdownLimit);
        EXPECT_THAT(*prompt.releaseNotes, testing::EndsWith("\n\n" + note));
        EXPECT_THAT(NativeReleaseNotes::render(*prompt.releaseNotes).plainText(), testing::EndsWith(note));
    }
    manifest.releaseNotes = "short";
    EXPECT_EQ(NativeUpdatePrompt::ready(manifest, "Tavrin", std::nullopt).releaseNotes, "short");
}

} // namespace
} // namespace Ruskell
