/*
 * Picks or creates the evidence folder and writes files into it. Files are written through path(),
 * below the held folder, while the returned paths are built from folder(), the name a person
 * knows. Errors share one domain: code 1 for a fresh folder that cannot be made, code 2 for an
 * image that cannot be encoded.
 */
#include "Ombrisk/Widgets/NativeAuditOutput.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/SystemErrorText.h"

#include <QBuffer>

#include <cerrno>
#include <cstdlib>

namespace Ombrisk {

namespace {

constexpr const char *domain = "AuditOutput";

[[noreturn]] void fail(const std::filesystem::path &folder, const std::string &reason) {
    throw Base::Error(domain, 1, "The output folder " + folder.string() + " cannot be used: " + reason);
}

std::filesystem::path freshFolder(std::string_view prefix) {
    // mkdtemp replaces the six X in place, so the pattern is a writable string and afterwards
    // holds the name of the folder made.
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        fail(pattern, Base::SystemErrorText::ofErrno(errno));
    return pattern;
}

} // namespace

NativeAuditOutput NativeAuditOutput::prepare(const std::string &folder, std::string_view freshPrefix) {
    if (folder.empty())
        return NativeAuditOutput(Base::OutputFolder::open(freshFolder(freshPrefix), false));
    // A relative name is resolved once against the current directory: "out" in /work becomes
    // /work/out.
    return NativeAuditOutput(Base::OutputFolder::open(std::filesystem::absolute(folder), true));
}

std::filesystem::path NativeAuditOutput::writePng(const std::string &name, const QImage &image) const {
    // The image is encoded in memory first, so a failed encoding writes no file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        throw Base::Error(domain, 2, "The image for " + name + " cannot be encoded as PNG");
    return writeFile(name, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::filesystem::path NativeAuditOutput::writeFile(const std::string &name, std::string_view bytes) const {
    Base::Files::writeAtomically(path(name), bytes, 0600);
    return folder() / name;
}

} // namespace Ombrisk
