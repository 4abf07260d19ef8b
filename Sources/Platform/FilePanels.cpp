/*
 * Converts panel options to and from a JSON object, with file types written as names. Reading
 * fills absent keys with defaults and reports malformed input as `std::invalid_argument`,
 * whichever check or JSON access found it.
 */
#include "Platform/FilePanels.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Platform {

namespace {

const char *name(FileType type) {
    switch (type) {
    case FileType::applicationBundle:
        return "applicationBundle";
    case FileType::json:
        return "json";
    case FileType::any:
        // Leaves the switch for the shared return, which also covers values outside the
        // enumeration.
        break;
    }
    return "any";
}

// Inverts `name` by trying each listed type, so spellings live in one place; a new type must join
// this list to be readable.
FileType fileType(const std::string &name) {
    for (auto t : {FileType::applicationBundle, FileType::json, FileType::any})
        if (name == Platform::name(t))
            return t;
    throw std::invalid_argument("unknown file type \"" + name + "\"");
}

} // namespace

nlohmann::json FilePanelOptions::toJson() const {
    nlohmann::json types = nlohmann::json::array();
    for (auto t : allowedTypes)
        types.push_back(name(t));
    return {{"title", title},
            {"allowedTypes", types},
            {"files", files},
            {"folders", folders},
            {"multiple", multiple},
            {"canCreateFolders", canCreateFolders},
            {"startFolder", startFolder},
            {"proposedName", proposedName}};
}

FilePanelOptions FilePanelOptions::fromJson(const nlohmann::json &json) {
    if (!json.is_object())
        throw std::invalid_argument("panel options must be an object");
    FilePanelOptions o;
    try {
        o.title = json.value("title", std::string());
        // An absent list stays empty, while an unknown name throws straight past the handler
        // below, which catches only JSON exceptions.
        for (const auto &t : json.value("allowedTypes", nlohmann::json::array()))
            o.allowedTypes.push_back(fileType(t.get<std::string>()));
        // The default applies only to a missing key; `"files": "yes"` is a type error, rethrown
        // below.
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

} // namespace Platform
