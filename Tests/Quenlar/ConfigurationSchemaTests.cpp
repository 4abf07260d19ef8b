/*
 * Checks the JSON schema of the configuration from three sides: its own bytes and structure, its
 * agreement with the document reader, and its installation into a folder. The structural tests
 * walk one shared parsed copy and compare its enumerations with the catalogues the program itself
 * uses. The agreement test edits a default document row by row and puts each result both through
 * decode and through the schema checker. The install tests work in a temporary folder of their own
 * and tell a rewrite from a skipped write by the file's inode number.
 */
#include "Quenlar/ConfigurationSchema.h"

#include "Base/Files.h"
#include "Domvel/Action.h"
#include "Quenlar/ConfigurationDocument.h"
#include "SchemaCheck.h"
#include "Sorvik/MousePattern.h"
#include "Trelkit/Motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using Quenlar::ConfigurationDocument;
using QuenlarTests::schemaProblems;
using Value = Base::Json::Value;
namespace fs = std::filesystem;
namespace Schema = Quenlar::ConfigurationSchema;

namespace {

const Value &schema() {
    static const Value value = Base::Json::parse(Schema::data());
    return value;
}

// Every object schema in the tree, with its JSON pointer.
void forEachSchemaObject(const Value &value, const std::string &pointer,
                         const std::function<void(const Value &, const std::string &)> &visit) {
    // The parent is visited before its children. Every JSON object counts, also the maps under
    // "properties" and "$defs" that are not schemas themselves, so the visitor has to filter. The
    // pointer grows by one step a level, from "" at the root to, say,
    // "/$defs/keyboardRule/properties/action".
    if (value.is_object()) {
        visit(value, pointer);
        for (const auto &[key, child] : value.items())
            forEachSchemaObject(child, pointer + "/" + key, visit);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            forEachSchemaObject(value[i], pointer + "/" + std::to_string(i), visit);
    }
}

// Builds the array in catalogue order. JSON arrays compare element by element, so the enumerations
// in the schema must have the same order too, not just the same names.
template <typename Catalogue> Value names(const Catalogue &cases) {
    auto result = Value::array();
    for (const auto &item : cases)
        result.push_back(item.rawValue());
    return result;
}

std::vector<std::string> keysOf(const Value &object) {
    std::vector<std::string> keys;
    for (const auto &[key, _] : object.items())
        keys.push_back(key);
    return keys;
}

// 0 stands for a file that stat cannot reach. stat follows symbolic links, so for a link this is
// the number of the file it points to.
std::uint64_t inode(const fs::path &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

TEST(ConfigurationSchema, RootAndBytes) {
    const auto bytes = Schema::data();
    // Two calls must give the same bytes; otherwise a second install would find a difference and
    // rewrite a file that is current.
    EXPECT_EQ(bytes, Schema::data());
    EXPECT_EQ(Schema::fileName, ConfigurationDocument::defaultSchema);
    EXPECT_NE(bytes.find("\"$schema\": \"https://json-schema.org/draft/2020-12/schema\""), std::string::npos);
    EXPECT_EQ(bytes.find("\\/"), std::string::npos);
    EXPECT_NE(bytes.back(), '\n');
    // Whole numbers without a fraction, others in their shortest form.
    for (const char *text :
         {"\"maximum\": 3,", "\"minimum\": 0.2,", "\"default\": 0.75,", "\"minimum\": 0.07,",
          "\"maximum\": 0.25,", "\"default\": 0.13,", "\"const\": 3,", "\"maximum\": 127,"})
        EXPECT_NE(bytes.find(text), std::string::npos) << text;
    // A whole number written as 3.0 would show up before a comma, or before a line break when it
    // is the last member.
    EXPECT_EQ(bytes.find(".0,"), std::string::npos);
    EXPECT_EQ(bytes.find(".0\n"), std::string::npos);

    const auto &root = schema();
    EXPECT_EQ(root["title"], "Tavrin Configuration");
    EXPECT_EQ(keysOf(root["$defs"]),
              (std::vector<std::string>{"app", "keyboardRule", "mouseRule", "shortcut", "trackpadRule"}));
    EXPECT_EQ(root["required"], Value({"input", "keyboard", "mouseGestures", "schemaVersion", "trackpad"}));
    EXPECT_EQ(root["properties"]["_guide"]["additionalProperties"], Value({{"type", "string"}}));
    EXPECT_EQ(root["$defs"]["keyboardRule"]["properties"]["bundleID"]["type"], Value({"string", "null"}));
}

TEST(ConfigurationSchema, EveryObjectIsClosedWithSortedRequiredKeys) {
    int objects = 0;
    forEachSchemaObject(schema(), "", [&](const Value &node, const std::string &pointer) {
        // value() falls back to null when there is no type, and a type given as a list, such as
        // string or null, does not equal "object" either. The _guide object is passed over too: it
        // has no fixed properties and allows additional strings.
        if (node.value("type", Value()) != "object" || !node.contains("properties"))
            return;
        ++objects;
        auto keys = keysOf(node);
        if (pointer.empty()) // the root also names its meta-schema, its title and its definitions
            std::erase_if(
                keys, [](const std::string &k) { return k == "$schema" || k == "title" || k == "$defs"; });
        EXPECT_EQ(keys, (std::vector<std::string>{"additionalProperties", "description", "properties",
                                                  "required", "type"}))
            << pointer;
        EXPECT_EQ(node["additionalProperties"], false) << pointer;
        const auto required = node["required"].get<std::vector<std::string>>();
        EXPECT_TRUE(std::is_sorted(required.begin(), required.end())) << pointer;
        // With additionalProperties false, a required key missing from properties could never be
        // satisfied: present it is refused as unknown, absent as missing.
        for (const auto &key : required)
            EXPECT_TRUE(node["properties"].contains(key)) << pointer << " " << key;
    });
    EXPECT_EQ(objects, 13); // root, 4 sections, 5 definitions, trackpad scope, gesture, recorded stroke
}

TEST(ConfigurationSchema, EnumerationsFollowTheCatalogues) {
    const auto &definitions = schema()["$defs"];
    const auto actions = names(Domvel::Action::allCases());
    EXPECT_EQ(actions.size(), 41u);
    for (const char *rule : {"keyboardRule", "trackpadRule", "mouseRule"})
        EXPECT_EQ(definitions[rule]["properties"]["action"]["enum"], actions) << rule;
    EXPECT_EQ(definitions["trackpadRule"]["properties"]["gesture"]["properties"]["motion"]["enum"],
              names(Trelkit::Motion::allCases()));
    EXPECT_EQ(definitions["mouseRule"]["properties"]["pattern"]["enum"],
              names(Sorvik::MousePattern::allCases()));

    auto modifiers = Value::array();
    // The multiples of 131072 (0x20000) from 0 to 15 run through the sixteen combinations of bits
    // 17 to 20: 5 gives 655360, which is bits 17 and 19, and 15 gives 1966080, all four.
    for (std::uint64_t i = 0; i < 16; ++i)
        modifiers.push_back(i * 131072);
    EXPECT_EQ(modifiers.back(), 1966080);
    EXPECT_EQ(definitions["shortcut"]["properties"]["modifiers"]["enum"], modifiers);
    EXPECT_EQ(definitions["trackpadRule"]["properties"]["keyModifiers"]["enum"], modifiers);
    EXPECT_EQ(definitions["mouseRule"]["properties"]["modifiers"]["enum"], modifiers);
}

// The schema and the reader must agree: what the program reads and accepts, an editor accepts, and
// what it refuses for a range or a name, an editor flags. The few rows where they differ are the
// deliberate ones: the schema is closed and asks for what the program always writes.
TEST(ConfigurationSchema, AgreesWithTheDocumentReader) {
    // Each row starts from what the program itself writes for a default document, so it differs
    // from a valid file only by its own edit.
    const auto defaults = Base::Json::parse(ConfigurationDocument().encoded());
    auto stroke = Value::array();
    // Sixty-four points with x from 0/63 = 0 to 63/63 = 1 and y fixed at 0, so x covers both ends
    // of the unit range.
    for (int i = 0; i < 64; ++i)
        stroke.push_back({i / 63.0, 0});
    // These return references into the row's own document, so an assignment through them changes
    // it in place. They count on the default document having a keyboard rule, a mapping and a
    // mouse rule at index 0.
    const auto keyboardRule = [](Value &j) -> Value & { return j["keyboard"]["rules"][0]; };
    const auto mapping = [](Value &j) -> Value & { return j["trackpad"]["mappings"][0]; };
    const auto mouseRule = [](Value &j) -> Value & { return j["mouseGestures"]["rules"][0]; };
    // Some rows come in pairs around a limit: key code 127 passes and 128 does not. Modifiers must
    // be one of the listed combinations, so 0x20001 (131073) fails as no multiple of 131072, and
    // 0x800000 fails because it lies above 1966080. A row where reader and editor differ belongs
    // in the last group, with its reason in the name.
    const struct {
        const char *name;
        std::function<void(Value &)> edit;
        bool reader; // decode + validate succeed
        bool editor; // the schema is satisfied
    } cases[] = {
        {"default document", [](Value &) {}, true, true},
        {"keyboard rule in an application scope",
         [&](Value &j) {
             j["keyboard"]["apps"].push_back(
                 {{"id", "com.example.app"}, {"name", "Example"}, {"path", "/A.app"}});
             keyboardRule(j)["bundleID"] = "com.example.app";
         },
         true, true},
        {"keyboard rule with bundleID null", [&](Value &j) { keyboardRule(j)["bundleID"] = nullptr; }, true,
         true},
        {"double press", [&](Value &j) { keyboardRule(j)["trigger"] = "doublePress"; }, true, true},
        {"unknown trigger", [&](Value &j) { keyboardRule(j)["trigger"] = "triplePress"; }, false, false},
        {"target key code 127", [&](Value &j) { keyboardRule(j)["target"]["keyCode"] = 127; }, true, true},
        {"target key code 128", [&](Value &j) { keyboardRule(j)["target"]["keyCode"] = 128; }, false, false},
        {"target with a stray modifier bit",
         [&](Value &j) { keyboardRule(j)["target"]["modifiers"] = 0x800000; }, false, false},
        {"rule id not a UUID", [&](Value &j) { keyboardRule(j)["id"] = "rule-1"; }, false, false},
        {"unknown action", [&](Value &j) { keyboardRule(j)["action"] = "teleport"; }, false, false},
        {"speed 0.2", [](Value &j) { j["input"]["speed"] = 0.2; }, true, true},
        {"speed 5", [](Value &j) { j["input"]["speed"] = 5; }, false, false},
        {"smoothing -0.1", [](Value &j) { j["input"]["smoothing"] = -0.1; }, false, false},
        {"switch as a number", [](Value &j) { j["input"]["smooth"] = 1; }, false, false},
        {"threshold 0.07", [](Value &j) { j["trackpad"]["threshold"] = 0.07; }, true, true},
        {"threshold 0.3", [](Value &j) { j["trackpad"]["threshold"] = 0.3; }, false, false},
        {"six fingers", [&](Value &j) { mapping(j)["gesture"]["fingers"] = 6; }, false, false},
        {"unknown motion", [&](Value &j) { mapping(j)["gesture"]["motion"] = "swirl"; }, false, false},
        {"mapping without keyLabel", [&](Value &j) { mapping(j).erase("keyLabel"); }, false, false},
        {"mapping without note", [&](Value &j) { mapping(j).erase("note"); }, true, true},
        {"key modifiers 0x20001", [&](Value &j) { mapping(j)["keyModifiers"] = 0x20001; }, false, false},
        {"button 2", [&](Value &j) { mouseRule(j)["button"] = 2; }, true, true},
        {"button 3", [&](Value &j) { mouseRule(j)["button"] = 3; }, false, false},
        {"unknown pattern", [&](Value &j) { mouseRule(j)["pattern"] = "Z"; }, false, false},
        {"recorded stroke of 64 points",
         [&](Value &j) {
             mouseRule(j)["recordedStroke"] = {{"points", stroke}};
         },
         true, true},
        {"recorded stroke of 63 points",
         [&](Value &j) {
             auto shorter = stroke;
             shorter.erase(shorter.size() - 1);
             mouseRule(j)["recordedStroke"] = {{"points", shorter}};
         },
         false, false},
        {"recorded point outside the unit square",
         [&](Value &j) {
             auto outside = stroke;
             outside[5] = {0.5, 1.5};
             mouseRule(j)["recordedStroke"] = {{"points", outside}};
         },
         false, false},
        {"mouse rule without note", [&](Value &j) { mouseRule(j).erase("note"); }, false, false},
        {"minimum distance 101", [](Value &j) { j["mouseGestures"]["minimumDistance"] = 101; }, false, false},
        {"mouse version 2", [](Value &j) { j["mouseGestures"]["version"] = 2; }, false, false},
        {"keyboard version 2", [](Value &j) { j["keyboard"]["version"] = 2; }, false, false},
        {"schema version 4", [](Value &j) { j["schemaVersion"] = 4; }, false, false},
        {"guide with a number", [](Value &j) { j["_guide"]["x"] = 1; }, false, false},
        {"guide with an extra text", [](Value &j) { j["_guide"]["x"] = "说明"; }, true, true},
        {"no $schema and no guide",
         [](Value &j) {
             j.erase("$schema");
             j.erase("_guide");
         },
         true, true},
        {"no trackpad section", [](Value &j) { j.erase("trackpad"); }, false, false},
        // Deliberate differences: the reader is lenient where older or hand-made files need it.
        {"older version 2 (upgraded on read)", [](Value &j) { j["schemaVersion"] = 2; }, true, false},
        {"unknown top-level key (dropped on read)", [](Value &j) { j["extra"] = 1; }, true, false},
        {"unknown key in a rule (dropped on read)", [&](Value &j) { keyboardRule(j)["colour"] = "red"; },
         true, false},
        {"input key missing (default on read)", [](Value &j) { j["input"].erase("arrows"); }, true, false},
        {"preset generation 2 (not checked on read)", [](Value &j) { j["trackpad"]["presetVersion"] = 2; },
         true, false},
    };
    for (const auto &testCase : cases) {
        auto json = defaults;
        testCase.edit(json);
        bool read = true;
        try {
            // The edited value goes back to text first, so decode meets it as it would a file.
            // Only Base::Error counts as a refusal; another exception would end the test as a
            // failure.
            ConfigurationDocument::decode(Base::Json::write(json));
        } catch (const Base::Error &) {
            read = false;
        }
        // The checker gets the edited JSON, not the document decode returns. Otherwise a version 2
        // file, already upgraded, or a dropped unknown key would no longer show as a difference.
        const auto problems = schemaProblems(schema(), json);
        EXPECT_EQ(read, testCase.reader) << testCase.name;
        EXPECT_EQ(problems.empty(), testCase.editor)
            << testCase.name << (problems.empty() ? std::string() : ": " + problems.front());
    }
}

class SchemaInstall : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tavrin-schema-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the links a test
    // makes cause no deletion beyond the folder.
    void TearDown() override { fs::remove_all(folder_); }

    fs::path target() const { return folder_ / "tavrin.schema.json"; }

    fs::path folder_;
};

// By the folder's path and through the folder held alike.
TEST_F(SchemaInstall, WritesOnlyWhenTheBytesDiffer) {
    // Both overloads must behave alike, so the whole sequence runs once for each. The held form
    // opens the folder anew on every call.
    const struct {
        const char *name;
        std::function<void(const fs::path &)> install;
    } forms[] = {{"by path", [](const fs::path &folder) { Schema::install(folder); }},
                 {"held", [](const fs::path &folder) { Schema::install(Base::HeldFolder::open(folder)); }}};
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        // The second form would otherwise find the current file the first one left; remove does
        // nothing when the file is absent.
        fs::remove(target());
        form.install(folder_);
        EXPECT_EQ(Base::Files::readAll(target()), Schema::data());
        const auto first = inode(target());
        form.install(folder_); // an atomic write would give the file a new inode
        EXPECT_EQ(inode(target()), first);

        // Each row starts from the correct file restored by the install before it, so the rows do
        // not build on one another.
        const struct {
            const char *name;
            std::function<void(const fs::path &)> spoil;
        } cases[] = {
            {"edited by hand", [](const fs::path &p) { std::ofstream(p, std::ios::app) << " "; }},
            {"same size, other bytes",
             [](const fs::path &p) {
                 auto bytes = Schema::data();
                 bytes[bytes.size() - 2] = '\n';
                 std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
             }},
            {"empty", [](const fs::path &p) { std::ofstream(p, std::ios::trunc); }},
            {"missing", [](const fs::path &p) { fs::remove(p); }},
            {"a named pipe (never read, never blocks)",
             [](const fs::path &p) {
                 // mkfifo fails if the name exists, so the file goes first. A failed ASSERT
                 // returns only from this lambda, not from the test.
                 fs::remove(p);
                 ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
             }},
        };
        for (const auto &testCase : cases) {
            testCase.spoil(target());
            form.install(folder_);
            // symlink_status looks at the entry itself, so a link to a regular file would not
            // pass.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target()))) << testCase.name;
            EXPECT_EQ(Base::Files::readAll(target()), Schema::data()) << testCase.name;
        }
    }
}

// The folder held is swapped for a link out of where it was, and a link to the schema's bytes
// elsewhere stands at the name: the schema lands in the folder held, and nothing outside is touched.
TEST_F(SchemaInstall, TheHeldFormWritesOnlyIntoTheFolderHeld) {
    const auto chosen = folder_ / "chosen", outside = folder_ / "outside";
    fs::create_directories(chosen);
    fs::create_directories(outside);
    // Must be opened before the rename: after the swap the path leads to outside, and only the
    // held folder still refers to the moved one.
    const auto held = Base::HeldFolder::open(chosen);
    fs::rename(chosen, folder_ / "moved");
    fs::create_directory_symlink(outside, chosen);
    // The bytes are already right, so an install that read through the link would see nothing to
    // do and leave the link in place.
    Base::Files::writeAtomically(outside / "tavrin.schema.json", Schema::data());
    fs::create_symlink(outside / "tavrin.schema.json", folder_ / "moved" / "tavrin.schema.json");
    const auto before = inode(outside / "tavrin.schema.json");
    Schema::install(held);
    EXPECT_FALSE(fs::is_symlink(folder_ / "moved" / "tavrin.schema.json"));
    EXPECT_EQ(Base::Files::readAll(folder_ / "moved" / "tavrin.schema.json"), Schema::data());
    // An unchanged inode shows that the outside file was not replaced, and the count of one that
    // no other file, such as a temporary one, was left beside it.
    EXPECT_EQ(inode(outside / "tavrin.schema.json"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(SchemaInstall, AFolderThatCannotBeWrittenIsAnError) {
    // The folder is never created, so install must neither create it nor fail silently, and it
    // reports through the same error type as decode.
    EXPECT_THROW(Schema::install(folder_ / "missing"), Base::Error);
}
