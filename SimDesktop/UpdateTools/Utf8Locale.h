#pragma once

#include <locale.h>

namespace SimDesktop::UpdateTools {

// Makes the calling thread's character type UTF-8 while it lives. libarchive converts names
// flagged UTF-8 to the locale's character set, which in the plain "C" locale of a service or a
// test refuses every name beyond ASCII ("Résumé.txt"); archive names are read and written as
// UTF-8 whatever the process locale is.
class Utf8Locale {
public:
    Utf8Locale(); // throws `Ditto::Failure` when the system has no UTF-8 locale
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    locale_t utf8_;
    locale_t previous_;
};

} // namespace SimDesktop::UpdateTools
