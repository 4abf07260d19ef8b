#include "VontrelCore/AppEntry.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <utility>

namespace VontrelCore {

namespace {

// Creating the to-Latin transliterator costs milliseconds, far more than using it, and a session
// builds an entry for every running application. ICU objects are not safe to share between
// threads, so each thread builds its own once and keeps it.
struct InitialTools {
    std::unique_ptr<icu::Transliterator> toLatin;
    const icu::Normalizer2 *decompose = nullptr;
    const icu::Normalizer2 *compose = nullptr;
    std::unique_ptr<icu::BreakIterator> characters;

    InitialTools() {
        UErrorCode status = U_ZERO_ERROR;
        toLatin.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            toLatin.reset();
        status = U_ZERO_ERROR;
        decompose = icu::Normalizer2::getNFDInstance(status);
        status = U_ZERO_ERROR;
        compose = icu::Normalizer2::getNFCInstance(status);
        status = U_ZERO_ERROR;
        characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            characters.reset();
    }

    static InitialTools &forThisThread() {
        thread_local InitialTools tools;
        return tools;
    }
};

icu::UnicodeString normalized(const icu::Normalizer2 *form, const icu::UnicodeString &text) {
    if (!form)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = form->normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

// Accents go with the combining marks that canonical decomposition splits off.
icu::UnicodeString withoutDiacritics(const InitialTools &tools, const icu::UnicodeString &text) {
    const icu::UnicodeString decomposed = normalized(tools.decompose, text);
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        i += U16_LENGTH(c);
    }
    return normalized(tools.compose, kept);
}

bool isAsciiLetterOrDigit(UChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

std::string initial(const std::string &name) {
    InitialTools &tools = InitialTools::forThisThread();
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    if (tools.toLatin)
        tools.toLatin->transliterate(text);
    text = withoutDiacritics(tools, text);
    text.foldCase().toUpper(icu::Locale::getRoot());

    // A letter counts only as a whole character: "1" followed by an enclosing keycap mark is a
    // symbol, not the digit 1.
    icu::BreakIterator *characters = tools.characters.get();
    if (characters)
        characters->setText(text);
    for (std::int32_t start = 0, end = 0; start < text.length(); start = end) {
        end = characters ? characters->following(start) : start + 1;
        if (end - start == 1 && isAsciiLetterOrDigit(text[start]))
            return std::string(1, static_cast<char>(text[start]));
    }
    return {};
}

} // namespace

AppEntry::AppEntry(std::int32_t id, std::string name)
    : id_(id), name_(std::move(name)), shortcut_(initial(name_)) {}

} // namespace VontrelCore
