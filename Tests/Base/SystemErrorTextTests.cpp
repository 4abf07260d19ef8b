/*
 * Holds the texts for errno values, std::error_code and Qt network errors to exact Chinese
 * wording, with English for network failures on request. Each test pairs a table of exact
 * sentences with a sweep over a range of codes. The sweep searches for Latin letters, which would
 * betray a text left in English.
 */
#include "Base/SystemErrorText.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

using namespace Base::SystemErrorText;

namespace {

// Takes each byte as unsigned char because std::isalpha is undefined for negative values, which
// UTF-8 bytes of Chinese would be where char is signed.
bool hasLatinLetters(const std::string &text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
}

TEST(SystemErrorText, TellsTheSystemsReasonsInChinese) {
    // 4242 shows the fallback: a code without its own sentence is named by number.
    const std::pair<int, const char *> cases[] = {
        {ENOENT, "文件或文件夹不存在"},    {EACCES, "没有权限"},    {EISDIR, "这是一个文件夹"},
        {ENOSPC, "磁盘空间不足"},          {EROFS, "磁盘是只读的"}, {ELOOP, "符号链接层数过多或形成循环"},
        {4242, "系统错误（错误码 4242）"},
    };
    for (const auto &[error, text] : cases) {
        EXPECT_EQ(ofErrno(error), text) << error;
        EXPECT_EQ(of(std::error_code(error, std::generic_category())), text) << error;
        EXPECT_EQ(of(std::error_code(error, std::system_category())), text) << error;
    }
    EXPECT_EQ(of(std::make_error_code(std::errc::permission_denied)), "没有权限");
    // Codes in this range without a sentence must also stay free of Latin letters, so the fallback
    // is swept too.
    for (int error = 1; error < 200; ++error)
        EXPECT_FALSE(hasLatinLetters(ofErrno(error))) << error << ": " << ofErrno(error);
}

TEST(SystemErrorText, TellsNetworkFailuresInChineseAndInEnglishOnlyWhenAsked) {
    const struct {
        QNetworkReply::NetworkError error;
        const char *chinese;
        const char *english;
    } cases[] = {
        {QNetworkReply::HostNotFoundError, "找不到服务器", "The server could not be found"},
        {QNetworkReply::ConnectionRefusedError, "服务器拒绝连接", "The server refused the connection"},
        {QNetworkReply::TimeoutError, "连接服务器超时", "The connection to the server timed out"},
        {QNetworkReply::OperationCanceledError, "请求已中止", "The request was aborted"},
        {QNetworkReply::SslHandshakeFailedError, "无法建立安全连接",
         "A secure connection could not be established"},
        {QNetworkReply::ProxyNotFoundError, "找不到代理服务器", "The proxy server could not be found"},
        {QNetworkReply::TooManyRedirectsError, "重定向次数过多", "Too many redirects"},
        {QNetworkReply::ProtocolFailure, "服务器的回应无法识别",
         "The server's response could not be understood"},
        {QNetworkReply::NetworkError(777), "网络错误（错误码 777）", "Network error (code 777)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ofNetworkError(c.error), c.chinese) << c.error;
        EXPECT_EQ(ofNetworkError(c.error, Language::english), c.english) << c.error;
    }
    // Plain numbers reach values between Qt's enumerators as well.
    for (int error = 1; error < 500; ++error)
        EXPECT_FALSE(hasLatinLetters(ofNetworkError(error))) << error << ": " << ofNetworkError(error);
}

} // namespace
