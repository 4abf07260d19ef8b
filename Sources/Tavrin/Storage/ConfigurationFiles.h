#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace Tavrin {

// What the storage's concerns share about the configuration's files and how their failures read.
class ConfigurationFiles {
public:
    static constexpr const char *notDownloadedText = "iCloud 配置尚未下载，请在访达中下载后重试。";

    // Throws a configuration error whose description is `text`.
    [[noreturn]] static void fail(const std::string &text);
    // The text a failure tells the person.
    static std::string describe(std::exception_ptr failure);
    // Compared standardised: "…/Tavrin/" is "…/Tavrin" too. Looks at the folders (links resolved).
    static bool samePath(const std::filesystem::path &a, const std::filesystem::path &b);
    // What the cloud drive leaves in `folder` while the configuration is not downloaded.
    static std::filesystem::path placeholderOf(const std::filesystem::path &folder);
    // The schema beside the configuration in `folder`, where it can be written: it only helps
    // editors, and the configuration stands without it.
    static void installSchema(const std::filesystem::path &folder);
};

} // namespace Tavrin
