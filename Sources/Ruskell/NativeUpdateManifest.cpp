/*
 * Turns the bytes of a release manifest into a struct, writes the struct back as JSON, and picks
 * which release notes to show. Bytes pass a size check, then the parser, then a reader that takes
 * the fields one after another, so the first bad field decides the error thrown. Notes are chosen
 * later from the decoded struct, by language.
 */
#include "Ruskell/NativeUpdateManifest.h"

#include "Base/Text.h"
#include "Base/Url.h"

namespace Ruskell {

namespace {

// Each entry is read through a reader that carries its own path, so a value that is not a string
// is reported under its locale. Keys are kept as written, including locales the updater does not
// know.
std::map<std::string, std::string> decodeNotesByLocale(const Base::Json::Reader &reader) {
    reader.expectObject();
    std::map<std::string, std::string> notes;
    for (const auto &[locale, value] : reader.value().items())
        notes.emplace(locale,
                      Base::Json::Reader(value, Base::Json::childPath(reader.path(), locale)).string());
    return notes;
}

} // namespace

NativeUpdateManifest NativeUpdateManifest::decode(std::string_view bytes) {
    // The limit is inclusive: 1048576 bytes are parsed, one more throws.
    if (bytes.size() > maximumSize)
        throw Base::Json::DecodeError("更新清单过大（超过 1 MB）");
    const auto value = Base::Json::parse(bytes);
    return fromJson(Base::Json::Reader(value));
}

NativeUpdateManifest NativeUpdateManifest::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    NativeUpdateManifest manifest;
    manifest.schemaVersion = reader.requiredInteger<std::int64_t>("schemaVersion");
    manifest.product = reader.requiredString("product");
    manifest.version = reader.requiredString("version");
    manifest.build = reader.requiredInteger<std::int64_t>("build");
    // The field's reader is kept, not just its string, so a bad address is reported at
    // "downloadURL". Scheme and host are not tested here: an "http" address that parses gets
    // through and fails later in the policy.
    const auto downloadURL = reader.required("downloadURL");
    manifest.downloadURL = downloadURL.string();
    if (!Base::Url::parse(manifest.downloadURL))
        downloadURL.fail("不是有效的网址");
    manifest.sha256 = reader.requiredString("sha256");
    manifest.releaseNotes = reader.optionalString("releaseNotes");
    if (const auto notes = reader.optional("releaseNotesByLocale"))
        manifest.releaseNotesByLocale = decodeNotesByLocale(*notes);
    return manifest;
}

Base::Json::Value NativeUpdateManifest::toJson() const {
    Base::Json::Value json = Base::Json::Value::object();
    json["schemaVersion"] = schemaVersion;
    json["product"] = product;
    json["version"] = version;
    json["build"] = build;
    json["downloadURL"] = downloadURL;
    json["sha256"] = sha256;
    if (releaseNotes)
        json["releaseNotes"] = *releaseNotes;
    if (releaseNotesByLocale)
        json["releaseNotesByLocale"] = *releaseNotesByLocale;
    return json;
}

std::optional<std::string> NativeUpdateManifest::localizedReleaseNotes(
    const std::optional<std::vector<std::string>> &preferredLanguages) const {
    // An empty list still goes to `resolve`; only a missing one means the application's current
    // language.
    return localizedReleaseNotes(preferredLanguages ? UpdaterLanguage::resolve(*preferredLanguages)
                                                    : UpdaterLanguage::current());
}

std::optional<std::string> NativeUpdateManifest::localizedReleaseNotes(UpdaterLanguage language) const {
    if (releaseNotesByLocale) {
        // With "zh-Hant" wanted, a blank "zh-Hant" entry and "en" holding "Fixes", the loop passes
        // over the first and returns "Fixes".
        for (std::string_view code : {language.code(), std::string_view("en")}) {
            const auto entry = releaseNotesByLocale->find(std::string(code));
            if (entry != releaseNotesByLocale->end() && !Base::Text::isBlank(entry->second))
                return entry->second;
        }
    }
    // No blank test here, so the result may be absent or white space only.
    return releaseNotes;
}

} // namespace Ruskell
