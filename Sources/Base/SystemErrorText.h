#pragma once

#include <string>
#include <system_error>

namespace Base::SystemErrorText {

// The program speaks Chinese; only the updater follows a user who reads English.
enum class Language { chinese, english };

// The system's reason for an errno value, as a message quotes it after its own words
// ("无法读取文件“…”：" + reason). Values the program does not expect still get a Chinese text.
std::string ofErrno(int error);
// The same for an error code: errno values of the system's categories, another category's own text.
std::string of(const std::error_code &error);

// The reason a network request failed, by the value of Qt's `QNetworkReply::NetworkError` (this
// library has no Qt; the values are Qt's published ones).
std::string ofNetworkError(int qtNetworkError, Language language = Language::chinese);

} // namespace Base::SystemErrorText
