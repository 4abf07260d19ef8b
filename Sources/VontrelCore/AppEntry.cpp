#include "VontrelCore/AppEntry.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace VontrelCore {

namespace {

// What an initial needs besides the transliterator: cheap to make, and ICU objects are not safe to
// share between threads, so each thread makes its own once and keeps it.
struct InitialTools {
    const icu::Normalizer2 *decompose = nullptr;
    const icu::Normalizer2 *compose = nullptr;
    std::unique_ptr<icu::BreakIterator> characters;

    InitialTools() {
        UErrorCode status = U_ZERO_ERROR;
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

// Scripts whose text the to-Latin transliterator leaves as it is: it has no rules for them.
bool needsRules(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
    case USCRIPT_LATIN:
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN:
        return false;
    default:
        return U_SUCCESS(status);
    }
}

thread_local int rulesCompiledHere = 0;

// The to-Latin transliterator compiles a script's rules the first time it meets the script. One
// transliterator serves the whole process, so each script is compiled once; it is made on first
// use and used under a lock (it is not safe to use from two threads at once). It also keeps the
// scripts it met, to tell the thread that met one first that it compiled rules.
class SharedLatin {
public:
    // Kept for the life of the process: a worker may still be transliterating while the statics
    // are destroyed at exit.
    static SharedLatin &instance() {
        static SharedLatin *shared = new SharedLatin;
        return *shared;
    }

    void transliterate(icu::UnicodeString &text) {
        std::lock_guard lock(mutex_);
        if (!made_) {
            made_ = true;
            ++rulesCompiledHere;
            UErrorCode status = U_ZERO_ERROR;
            toLatin_.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                toLatin_.reset();
        }
        for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            const UChar32 c = text.char32At(i);
            UErrorCode status = U_ZERO_ERROR;
            if (needsRules(c) && met_.insert(uscript_getScript(c, &status)).second)
                ++rulesCompiledHere;
        }
        if (toLatin_)
            toLatin_->transliterate(text);
    }

private:
    SharedLatin() = default;

    std::mutex mutex_;
    bool made_ = false;
    std::unique_ptr<icu::Transliterator> toLatin_;
    std::unordered_set<int> met_;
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

// Folds the (transliterated) name and takes its first letter or digit.
std::string firstLetterOrDigit(icu::UnicodeString text) {
    InitialTools &tools = InitialTools::forThisThread();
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

std::string AppEntry::initialOf(const std::string &name) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    SharedLatin::instance().transliterate(text);
    return firstLetterOrDigit(std::move(text));
}

std::optional<std::string> AppEntry::initialWithoutRules(const std::string &name) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (needsRules(text.char32At(i)))
            return std::nullopt;
    return firstLetterOrDigit(text);
}

int AppEntry::rulesCompiledOnThisThread() {
    return rulesCompiledHere;
}

AppEntry::AppEntry(std::int32_t id, std::string name) : id_(id), name_(std::move(name)) {
    shortcut_ = initialOf(name_);
}

AppEntry::AppEntry(std::int32_t id, std::string name, std::string shortcut)
    : id_(id), name_(std::move(name)), shortcut_(std::move(shortcut)) {}

AppEntry AppEntry::pending(std::int32_t id, std::string name) {
    AppEntry entry(id, std::move(name), {});
    entry.initialPending_ = true;
    return entry;
}

} // namespace VontrelCore
