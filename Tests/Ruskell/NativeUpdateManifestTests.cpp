#include "Ruskell/NativeUpdateManifest.h"

#include <gtest/gtest.h>

namespace Ruskell {
namespace {

using Base::Json::Value;

const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

Value minimal() {
    return {{"schemaVersion", 1},
            {"product", "tavrin"},
            {"version", "2.3.0"},
            {"build", 41},
            {"downloadURL", "https://tavrin.example/downloads/Tavrin-2.3.0.zip"},
            {"sha256", digest}};
}

NativeUpdateManifest decoded(const Value &json) {
    return NativeUpdateManifest::decode(json.dump());
}

TEST(NativeUpdateManifest, DecodesTheMinimalManifestAndIgnoresUnknownKeys) {
    auto json = minimal();
    json["minimumSystemVersion"] = "13.0";
    json["extra"] = Value::array({Value::object()});
    const auto manifest = decoded(json);
    const NativeUpdateManifest expected{
        1,      "tavrin",     "2.3.0",     41, "https://tavrin.example/downloads/Tavrin-2.3.0.zip",
        digest, std::nullopt, std::nullopt};
    EXPECT_EQ(manifest, expected);
}

TEST(NativeUpdateManifest, RefusesMissingKeysWrongTypesAndUnparsableAddresses) {
    const struct {
        const char *key;
        Value value; // null removes the key
    } cases[] = {
        {"schemaVersion", nullptr},
        {"product", nullptr},
        {"version", nullptr},
        {"build", nullptr},
        {"downloadURL", nullptr},
        {"sha256", nullptr},
        {"schemaVersion", "1"},
        {"schemaVersion", 1.5},
        {"build", "41"},
        {"build", 41.5},
        {"build", true},
        {"build", 18446744073709551615ull}, // beyond a signed 64-bit build
        {"product", 7},
        {"version", Value::array()},
        {"sha256", false},
        {"downloadURL", ""},
        {"downloadURL", "http://a b"},
        {"downloadURL", "tavrin.example/x.zip"}, // no scheme
        {"downloadURL", "https://tavrin.example/\u00e9.zip"},
        {"downloadURL", 3},
        {"releaseNotes", 3},
        {"releaseNotesByLocale", "notes"},
        {"releaseNotesByLocale", {{"en", "fine"}, {"zh-Hans", 3}}},
        {"releaseNotesByLocale", {{"fr", nullptr}}},
    };
    for (const auto &c : cases) {
        auto json = minimal();
        if (c.value.is_null() && json.contains(c.key))
            json.erase(c.key);
        else
            json[c.key] = c.value;
        EXPECT_THROW(decoded(json), Base::Json::DecodeError) << c.key << " = " << c.value.dump();
    }
}

TEST(NativeUpdateManifest, RefusesWhatIsNotAManifestObject) {
    for (std::string_view bytes :
         {"", "[]", "null", "\"manifest\"", "{\"schemaVersion\": 1,}", "{} trailing"})
        EXPECT_THROW(NativeUpdateManifest::decode(bytes), Base::Json::DecodeError) << bytes;
}

TEST(NativeUpdateManifest, RefusesOversizedBodiesBeforeParsing) {
    auto json = minimal();
    json["releaseNotes"] = std::string(NativeUpdateManifest::maximumSize, 'x');
    EXPECT_THROW(decoded(json), Base::Json::DecodeError);
    // Deep nesting under an ignored key stays within the cap and must not bring the decoder down.
    const std::string deep = "{\"padding\": " + std::string(500000, '[') + "}";
    EXPECT_THROW(NativeUpdateManifest::decode(deep), Base::Json::DecodeError);
}

TEST(NativeUpdateManifest, AcceptsIntegralNumbersAndNullOptionals) {
    auto json = minimal();
    json["build"] = 41.0;
    json["schemaVersion"] = 1.0;
    json["releaseNotes"] = nullptr;
    json["releaseNotesByLocale"] = nullptr;
    const auto manifest = decoded(json);
    EXPECT_EQ(manifest.build, 41);
    EXPECT_EQ(manifest.schemaVersion, 1);
    EXPECT_FALSE(manifest.releaseNotes);
    EXPECT_FALSE(manifest.releaseNotesByLocale);
}

TEST(NativeUpdateManifest, RoundTripsAndLeavesAbsentOptionalsOut) {
    const auto bare = decoded(minimal());
    EXPECT_EQ(bare.toJson(), minimal());
    EXPECT_EQ(NativeUpdateManifest::fromJson(Base::Json::Reader(bare.toJson())), bare);

    auto full = bare;
    full.releaseNotes = "";
    full.releaseNotesByLocale = std::map<std::string, std::string>{{"en", "Fixes"}, {"x-custom", "?"}};
    const auto json = full.toJson();
    EXPECT_EQ(json.at("releaseNotes"), "");
    EXPECT_EQ(NativeUpdateManifest::decode(Base::Json::write(json)), full);
    EXPECT_NE(full, bare);
}

TEST(NativeUpdateManifest, PicksReleaseNotesForTheLanguage) {
    using Notes = std::map<std::string, std::string>;
    const struct {
        std::optional<Notes> byLocale;
        std::optional<std::string> releaseNotes;
        std::vector<std::string> languages;
        std::optional<std::string> expected;
    } cases[] = {
        {Notes{{"en", "EN"}, {"zh-Hans", "  简体\n"}, {"zh-Hant", "繁體"}}, "MD", {"zh-Hans"}, "  简体\n"},
        {Notes{{"en", "EN"}, {"zh-Hans", "简体"}, {"zh-Hant", "繁體"}}, "MD", {"zh_TW"}, "繁體"},
        {Notes{{"en", "EN"}, {"zh-Hans", "简体"}}, "MD", {"fr", "en-GB"}, "EN"},
        {Notes{{"en", "EN"}, {"zh-Hans", ""}}, "MD", {"zh-Hans"}, "EN"},
        {Notes{{"en", "EN"}, {"zh-Hans", " \n\t"}}, "MD", {"zh-Hans"}, "EN"},
        {Notes{{"en", "EN"}, {"zh-Hans", "\u3000\n"}}, "MD", {"zh-Hans"}, "EN"},
        {Notes{{"en", "EN"}}, "MD", {"zh-Hant"}, "EN"},
        {Notes{{"en", "\u00a0"}, {"zh-Hans", ""}}, "MD", {"zh-Hans"}, "MD"},
        {Notes{{"zh-hans", "wrong case"}}, "MD", {"zh-Hans"}, "MD"},
        {Notes{}, "", {"en"}, ""},
        {std::nullopt, "MD", {"en"}, "MD"},
        {Notes{{"zh-Hans", " "}}, std::nullopt, {"zh-Hans"}, std::nullopt},
        // A zero-width space is not white space: the entry has content.
        {Notes{{"en", "EN"}, {"zh-Hans", "\u200b"}}, "MD", {"zh-Hans"}, "\u200b"},
    };
    for (const auto &c : cases) {
        auto manifest = decoded(minimal());
        manifest.releaseNotesByLocale = c.byLocale;
        manifest.releaseNotes = c.releaseNotes;
        EXPECT_EQ(manifest.localizedReleaseNotes(c.languages), c.expected) << c.languages.front();
    }
}

} // namespace
} // namespace Ruskell
