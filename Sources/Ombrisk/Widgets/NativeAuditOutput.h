#pragma once

#include "Base/OutputFolder.h"

#include <QImage>

#include <filesystem>
#include <string>
#include <string_view>

namespace Ombrisk {

// The folder an audit writes its evidence to. Audits run with a predictable default in a shared
// temporary folder, where another user could have planted a folder or links; so the folder is
// either made fresh and private, or held to the rule of every output folder (`Base::OutputFolder`:
// never through a link at its name, this user's own and closed to others), and every file goes
// through the held folder and a temporary file renamed into place, never through a link at its name.
class NativeAuditOutput {
public:
    // `folder` empty: a fresh folder "<temporary folder>/<freshPrefix>-XXXXXX", mode 0700, made
    // exclusively. Otherwise the folder is created with its parents (the last one 0700) when
    // missing. Throws `Base::Error` when it is not usable.
    static NativeAuditOutput prepare(const std::string &folder, std::string_view freshPrefix);

    // The folder as named, for the lines an audit prints.
    std::filesystem::path folder() const { return folder_.shown(); }
    // Where the file `name` is written: below the held folder.
    std::filesystem::path path(const std::string &name) const { return folder_.path() / name; }
    // Writes `image` as PNG under `name`, mode 0600; returns the file's path as named. Throws
    // `Base::Error`.
    std::filesystem::path writePng(const std::string &name, const QImage &image) const;
    std::filesystem::path writeFile(const std::string &name, std::string_view bytes) const;

private:
    explicit NativeAuditOutput(Base::OutputFolder folder) : folder_(std::move(folder)) {}

    Base::OutputFolder folder_;
};

} // namespace Ombrisk
