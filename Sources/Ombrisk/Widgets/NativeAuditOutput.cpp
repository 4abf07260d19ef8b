#include "Ombrisk/Widgets/NativeAuditOutput.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/SystemErrorText.h"

#include <QBuffer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Ombrisk {

namespace {

constexpr const char *domain = "AuditOutput";

[[noreturn]] void fail(const std::filesystem::path &folder, const std::string &reason) {
    throw Base::Error(domain, 1, "The output folder " + folder.string() + " cannot be used: " + reason);
}

std::filesystem::path freshFolder(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        fail(pattern, Base::SystemErrorText::ofErrno(errno));
    return pattern;
}

void checkOwnAndPrivate(const std::filesystem::path &folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        fail(folder, Base::SystemErrorText::ofErrno(errno));
    if (!S_ISDIR(info.st_mode))
        fail(folder, "it is not a folder");
    if (info.st_uid != ::geteuid())
        fail(folder, "it belongs to another user");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        fail(folder, "others can write to it");
}

void createPrivate(const std::filesystem::path &folder) {
    if (folder.has_parent_path())
        Base::Files::createDirectories(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(folder, Base::SystemErrorText::ofErrno(errno));
}

} // namespace

NativeAuditOutput NativeAuditOutput::prepare(const std::string &folder, std::string_view freshPrefix) {
    if (folder.empty())
        return NativeAuditOutput(freshFolder(freshPrefix));
    const std::filesystem::path path = std::filesystem::absolute(folder);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        createPrivate(path);
    checkOwnAndPrivate(path);
    return NativeAuditOutput(path);
}

std::filesystem::path NativeAuditOutput::writePng(const std::string &name, const QImage &image) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        throw Base::Error(domain, 2, "The image for " + name + " cannot be encoded as PNG");
    return writeFile(name, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::filesystem::path NativeAuditOutput::writeFile(const std::string &name, std::string_view bytes) const {
    const auto file = path(name);
    Base::Files::writeAtomically(file, bytes, 0600);
    return file;
}

} // namespace Ombrisk
