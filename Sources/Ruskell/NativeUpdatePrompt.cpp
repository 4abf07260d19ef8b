/*
 * Builds the texts of the update alerts. The two offers, before the download and before the
 * restart, differ only in their wording and share one builder, which translates the texts and
 * picks and shortens the notes; a plain message skips all of that but the button's translation.
 * Results are filled by position, so the order of values must follow the struct's fields.
 */
#include "Ruskell/NativeUpdatePrompt.h"

#include "Base/Text.h"
#include "Ruskell/NativeReleaseNotes.h"
#include "Ruskell/UpdaterCopy.h"

namespace Ruskell {
namespace {

// What an alert can carry: notes past the renderer's limit are cut, and a last line says so.
std::optional<std::string> shownNotes(std::optional<std::string> notes,
                                      const NativeUpdatePrompt::Languages &languages) {
    if (!notes || notes->size() <= NativeReleaseNotes::markdownLimit)
        return notes;
    // The blank line ends an open Markdown paragraph, keeping the note apart from the cut text.
    // The note's size comes off the limit because the renderer reads only the first 8192 bytes: a
    // 47-byte note leaves 8145 for the text. The note must stay shorter than the limit, as the
    // subtraction is unsigned.
    const std::string note = "\n\n" + updaterCopy("更新说明过长，仅显示开头部分。", languages);
    return NativeReleaseNotes::cut(*notes, NativeReleaseNotes::markdownLimit - note.size()) + note;
}

NativeUpdatePrompt offer(const NativeUpdateManifest &manifest, const std::string &appName,
                         const NativeUpdatePrompt::Languages &languages, std::string_view title,
                         std::string_view detail, std::string_view primary) {
    // The title is translated as a template first and filled afterwards, since the lookup needs
    // the fixed source text.
    return {
        fillPlaceholders(updaterCopy(title, languages), {appName, Base::Text::shownLine(manifest.version)}),
        updaterCopy(detail, languages), shownNotes(manifest.localizedReleaseNotes(languages), languages),
        updaterCopy(primary, languages), updaterCopy("稍后", languages)};
}

} // namespace

NativeUpdatePrompt NativeUpdatePrompt::available(const NativeUpdateManifest &manifest,
                                                 const std::string &appName,
                                                 const Languages &preferredLanguages) {
    return offer(manifest, appName, preferredLanguages, "%@ %@ 可更新",
                 "可以现在下载。下载并校验完成后，应用会询问是否重启完成更新。", "下载更新");
}

NativeUpdatePrompt NativeUpdatePrompt::ready(const NativeUpdateManifest &manifest, const std::string &appName,
                                             const Languages &preferredLanguages) {
    return offer(manifest, appName, preferredLanguages, "%@ %@ 已准备好", "重启应用即可完成更新。",
                 "重启并更新");
}

// The text is shown as passed, so the caller must supply it already translated.
NativeUpdatePrompt NativeUpdatePrompt::message(const std::string &text, const Languages &preferredLanguages) {
    return {text, {}, std::nullopt, updaterCopy("好", preferredLanguages), std::nullopt};
}

} // namespace Ruskell
