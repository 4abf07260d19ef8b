#pragma once

#include <QImage>

#include <filesystem>
#include <string>
#include <string_view>

namespace Ombrisk {

// The folder an audit writes its evidence to. Audits run with a predictable default in a shared
// temporary folder, where another user could have planted a folder or links; so the folder is
// either made fresh and private, or checked to be the user's own and closed to others, and every
// file goes through a temporary file renamed into place, never through a link at its name.
class NativeAuditOutput {
public:
    // `folder` empty: a fresh folder "<temporary folder>/<freshPrefix>-XXXXXX", mode 0700, made
    // exclusively. Otherwise the folder is created with its parents (the last one 0700) when
    // missing; an existing one must be a real folder owned by this user that neither its group
    // nor others can write. Throws `Base::Error` ("AuditOutput") when it is not usable.
    static NativeAuditOutput prepare(const std::string &folder, std::string_view freshPrefix);

    const std::filesystem::path &folder() const { return folder_; }
    std::filesystem::path path(const std::string &name) const { return folder_ / name; }
    // Writes `image` as PNG under `name`, mode 0600; returns the file's path. Throws `Base::Error`.
    std::filesystem::path writePng(const std::string &name, const QImage &image) const;
    std::filesystem::path writeFile(const std::string &name, std::string_view bytes) const;

private:
    explicit NativeAuditOutput(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
};

} // namespace Ombrisk
