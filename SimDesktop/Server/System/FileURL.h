#pragma once

#include <string>

namespace SimDesktop::FileURL {

// The absolute path a file URL names, percent-decoded: "file:///a%20b" and "file://localhost/a"
// (the one host that means this machine). Throws std::invalid_argument for any other form, a
// malformed escape or one that decodes to NUL.
std::string path(const std::string &url);

} // namespace SimDesktop::FileURL
