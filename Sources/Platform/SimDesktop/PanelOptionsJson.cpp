/*
 * Converts alert and file panel options to JSON and back, writing styles and file types as names.
 * Both directions use the same name tables, so a listed value reads back as it was written. On
 * reading, a missing key takes a default, while the JSON library's own exceptions are rethrown as
 * std::invalid_argument, the type also used for unknown names.
 */
#include "Platform/SimDesktop/PanelOptionsJson.h"

#include <stdexcept>

namespace Platform::Simulated::PanelOptionsJson {

namespace {

// Indexed by the number of the AlertStyle in both directions: style 2 is written as "critical",
// and "critical" reads back as AlertStyle(2). The order must match the enum's, and the loop in
// decodeAlert has the count of three written out.
constexpr const char *StyleNames[] = {"informational", "warning", "critical"};

const char *name(FileType type) {
    switch (type) {
    case FileType::applicationBundle:
        return "applicationBundle";
    case FileType::json:
        return "json";
    case FileType::any:
        break;
    }
    return "any";
}

// Searches through name(), so each spelling stands in one place. A new type needs a case there,
// since an unlisted one is written as "any", and an entry in this list.
FileType fileType(const std::string &text) {
    for (auto t : {FileType::applicationBundle, FileType::json, FileType::any})
        if (text == name(t))
            return t;
    throw std::invalid_argument("unknown file type \"" + text + "\"");
}

} // namespace

nlohmann::json encode(const AlertOptions &options) {
    nlohmann::json json{{"style", StyleNames[int(options.style)]},
                        {"message", options.message},
                        {"informativeText", options.informativeText},
                        {"buttons", options.buttons}};
    // An empty accessory text leaves no key, and decodeAlert reads the missing key as an empty
    // string.
    if (!options.accessoryText.empty())
        json["accessoryText"] = options.accessoryText;
    if (!options.accessoryRichText.empty())
        json["accessoryRichText"] = options.accessoryRichText;
    return json;
}

AlertOptions decodeAlert(const nlohmann::json &json) {
    if (!json.is_object())
        throw std::invalid_argument("alert options must be an object");
    AlertOptions o;
    try {
        const std::string style = json.value("style", std::string("informational"));
        bool known = false;
        for (int i = 0; i < 3; ++i)
            if (style == StyleNames[i]) {
                o.style = AlertStyle(i);
                known = true;
            }
        // Not an nlohmann exception, so it passes the catch below with its message unchanged.
        if (!known)
            throw std::invalid_argument("unknown alert style \"" + style + "\"");
        o.message = json.value("message", std::string());
        o.informativeText = json.value("informativeText", std::string());
        o.accessoryRichText = json.value("accessoryRichText", std::string());
        o.buttons = json.value("buttons", std::vector<std::string>());
        o.accessoryText = json.value("accessoryText", std::string());
    } catch (const nlohmann::json::exception &e) {
        throw std::invalid_argument(std::string("bad alert options: ") + e.what());
    }
    return o;
}

nlohmann::json encode(const FilePanelOptions &options) {
    // Made an array from the start, so that no allowed types are written as [] and not as null.
    nlohmann::json types = nlohmann::json::array();
    for (auto t : options.allowedTypes)
        types.push_back(name(t));
    return {{"title", options.title},
            {"allowedTypes", types},
            {"files", options.files},
            {"folders", options.folders},
            {"multiple", options.multiple},
            {"canCreateFolders", options.canCreateFolders},
            {"startFolder", options.startFolder},
            {"proposedName", options.proposedName}};
}

FilePanelOptions decodeFilePanel(const nlohmann::json &json) {
    if (!json.is_object())
        throw std::invalid_argument("panel options must be an object");
    FilePanelOptions o;
    try {
        o.title = json.value("title", std::string());
        for (const auto &t : json.value("allowedTypes", nlohmann::json::array()))
            o.allowedTypes.push_back(fileType(t.get<std::string>()));
        // These defaults make {} a panel that picks a single file and no folders.
        o.files = json.value("files", true);
        o.folders = json.value("folders", false);
        o.multiple = json.value("multiple", false);
        o.canCreateFolders = json.value("canCreateFolders", false);
        o.startFolder = json.value("startFolder", std::string());
        o.proposedName = json.value("proposedName", std::string());
    } catch (const nlohmann::json::exception &e) {
        throw std::invalid_argument(std::string("bad panel options: ") + e.what());
    }
    return o;
}

} // namespace Platform::Simulated::PanelOptionsJson
