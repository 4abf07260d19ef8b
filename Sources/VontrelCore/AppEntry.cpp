#include "VontrelCore/AppEntry.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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

// The to-Latin transliterator compiles a script's rules the first time it meets the script, and
// the Han rules take a few hundred milliseconds (seconds on a busy machine): spent at the first
// switch, they would hold the main thread while the keyboard tap waits on it. One transliterator
// serves the whole process; it is made, and run over a name in each common script, on a thread of
// its own as soon as the switcher starts, and used under a lock (it is not safe to use from two
// threads at once).
class SharedLatin {
public:
    static SharedLatin &instance() {
        static SharedLatin shared;
        return shared;
    }

    // Waits for the making only when a name comes before it is done.
    void transliterate(icu::UnicodeString &text) {
        std::unique_lock lock(mutex_);
        made_.wait(lock, [this] { return ready_; });
        if (toLatin_)
            toLatin_->transliterate(text);
    }

    ~SharedLatin() {
        if (maker_.joinable())
            maker_.join();
    }
    SharedLatin(const SharedLatin &) = delete;
    SharedLatin &operator=(const SharedLatin &) = delete;

private:
    SharedLatin()
        : maker_([this] {
              UErrorCode status = U_ZERO_ERROR;
              std::unique_ptr<icu::Transliterator> made(
                  icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
              if (U_FAILURE(status))
                  made.reset();
              if (made) {
                  icu::UnicodeString sample =
                      icu::UnicodeString::fromUTF8("微信 カメラ ひらがな 한글 Почта Αλφα");
                  made->transliterate(sample);
              }
              {
                  std::lock_guard lock(mutex_);
                  toLatin_ = std::move(made);
                  ready_ = true;
              }
              made_.notify_all();
          }) {}

    std::mutex mutex_;
    std::condition_variable made_;
    bool ready_ = false;
    std::unique_ptr<icu::Transliterator> toLatin_;
    // Last: it starts once everything it touches is there.
    std::thread maker_;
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
    SharedLatin::instance().transliterate(text);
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

void AppEntry::prepareInitials() {
    SharedLatin::instance();
}

AppEntry::AppEntry(std::int32_t id, std::string name)
    : id_(id), name_(std::move(name)), shortcut_(initial(name_)) {}

} // namespace VontrelCore
