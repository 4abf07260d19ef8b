/*
 * Builds the environment of a session's programs from the session's paths and two configuration
 * values, the language and the Qt platform.
 */
#include "SimDesktop/Server/System/SessionPaths.h"

#include "SimDesktop/Server/System/SessionConfig.h"

namespace SimDesktop {

std::map<std::string, std::string> SessionPaths::environment(const SessionConfig &config) const {
    std::string language = config.json()["language"];
    // A language other than these two falls back to C.UTF-8, so the character encoding stays
    // UTF-8.
    std::string lang = language == "zh-Hans" ? "zh_CN.UTF-8" : language == "en" ? "en_US.UTF-8" : "C.UTF-8";
    return {{"SIMDESK_SOCKET", socketPath()},
            {"SIMDESK_ROOT", root_.string()},
            {"HOME", home().string()},
            {"TMPDIR", (root_ / "private" / "tmp" / userName_).string()},
            {"LANG", lang},
            {"XDG_RUNTIME_DIR", runtime_.programsFolder().string()},
            {"QT_QPA_PLATFORM", config.json()["qtPlatform"].get<std::string>()}};
}

} // namespace SimDesktop
