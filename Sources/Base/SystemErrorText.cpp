/*
 * Turns errno values, standard error codes and Qt network error numbers into a short reason a user
 * can read. One shared template searches two constant tables, and a number with no row gets a
 * general sentence that carries the number itself. The errno path yields Chinese only, while the
 * network path picks Chinese or English on each call. The tables are fixed at compile time, so
 * calls need no set-up and no order.
 */
#include "Base/SystemErrorText.h"

#include <cerrno>
#include <string_view>

namespace Base::SystemErrorText {

namespace {

// The text is a view of a string literal, so a row owns nothing and the table can be constexpr.
struct ErrnoReason {
    int code;
    std::string_view chinese;
};

struct NetworkReason {
    int code;
    std::string_view chinese;
    std::string_view english;
};

// What a file or folder operation of the program can meet.
constexpr ErrnoReason errnoReasons[] = {
    {EPERM, "不允许此操作"},
    {ENOENT, "文件或文件夹不存在"},
    {EINTR, "操作被中断"},
    {EIO, "读写时发生输入输出错误"},
    {ENXIO, "没有这个设备或地址"},
    {EBADF, "文件描述符无效"},
    {EAGAIN, "资源暂时不可用"},
    {ENOMEM, "内存不足"},
    {EACCES, "没有权限"},
    {EBUSY, "文件或设备正忙"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能在不同的磁盘之间移动"},
    {ENODEV, "设备不存在"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {EISDIR, "这是一个文件夹"},
    {EINVAL, "参数无效"},
    {ENFILE, "系统打开的文件过多"},
    {EMFILE, "打开的文件过多"},
    {ETXTBSY, "文件正在使用中"},
    {EFBIG, "文件过大"},
    {ENOSPC, "磁盘空间不足"},
    {ESPIPE, "无法在此文件中定位"},
    {EROFS, "磁盘是只读的"},
    {EMLINK, "链接过多"},
    {ENAMETOOLONG, "文件名过长"},
    {ENOTEMPTY, "文件夹不是空的"},
    {ELOOP, "符号链接层数过多或形成循环"},
    {EOVERFLOW, "数值超出范围"},
    {ETIMEDOUT, "操作超时"},
    {ESTALE, "文件句柄已失效"},
    {EDQUOT, "超出磁盘配额"},
    {ECANCELED, "操作已取消"},
};

// Qt's network errors a request of the program can end with; the HTTP statuses are told apart
// before these are asked.
constexpr NetworkReason networkReasons[] = {
    {1, "服务器拒绝连接", "The server refused the connection"},
    {2, "服务器关闭了连接", "The server closed the connection"},
    {3, "找不到服务器", "The server could not be found"},
    {4, "连接服务器超时", "The connection to the server timed out"},
    {5, "请求已中止", "The request was aborted"},
    {6, "无法建立安全连接", "A secure connection could not be established"},
    {7, "网络暂时不可用", "The network is temporarily unavailable"},
    {8, "网络连接已断开", "The network connection was lost"},
    {9, "后台不允许网络请求", "Network requests are not allowed in the background"},
    {10, "重定向次数过多", "Too many redirects"},
    {11, "服务器重定向到不安全的地址", "The server redirected to an insecure address"},
    {99, "网络错误", "A network error occurred"},
    {101, "代理服务器拒绝连接", "The proxy server refused the connection"},
    {102, "代理服务器关闭了连接", "The proxy server closed the connection"},
    {103, "找不到代理服务器", "The proxy server could not be found"},
    {104, "连接代理服务器超时", "The connection to the proxy server timed out"},
    {105, "代理服务器要求身份验证", "The proxy server requires authentication"},
    {199, "代理服务器出错", "A proxy server error occurred"},
    {201, "服务器拒绝访问", "The server denied access"},
    {203, "服务器上找不到所请求的内容", "The requested content was not found on the server"},
    {204, "服务器要求身份验证", "The server requires authentication"},
    {299, "服务器的内容无法读取", "The server's content could not be read"},
    {301, "不支持此网络协议", "The network protocol is not supported"},
    {399, "服务器的回应无法识别", "The server's response could not be understood"},
    {401, "服务器内部错误", "The server had an internal error"},
    {403, "服务器暂时无法提供服务", "The service is temporarily unavailable"},
    {499, "服务器出错", "A server error occurred"},
};

// Returns the first row with the code, so a second row for the same code would have no effect. The
// array length is deduced, which lets a table grow without a count to maintain. The pointer refers
// to a table with static storage and stays valid after the call; null means that no row matched.
template <typename Reason, std::size_t N> const Reason *find(const Reason (&reasons)[N], int code) {
    for (const Reason &reason : reasons)
        if (reason.code == code)
            return &reason;
    return nullptr;
}

} // namespace

std::string ofErrno(int error) {
    if (const auto *reason = find(errnoReasons, error))
        return std::string(reason->chinese);
    // An errno without a row stays identifiable: 9999 gives “系统错误（错误码 9999）”.
    return "系统错误（错误码 " + std::to_string(error) + "）";
}

std::string of(const std::error_code &error) {
    // On POSIX systems both of these categories carry errno values, so the table applies to them.
    // Another category numbers its errors in its own way, and looking its value up here would
    // quote an unrelated reason.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return ofErrno(error.value());
    return error.message();
}

std::string ofNetworkError(int qtNetworkError, Language language) {
    const bool english = language == Language::english;
    // Code 4 in English gives "The connection to the server timed out"; 202 has no row and gives
    // "Network error (code 202)".
    if (const auto *reason = find(networkReasons, qtNetworkError))
        return std::string(english ? reason->english : reason->chinese);
    const std::string code = std::to_string(qtNetworkError);
    return english ? "Network error (code " + code + ")" : "网络错误（错误码 " + code + "）";
}

} // namespace Base::SystemErrorText
