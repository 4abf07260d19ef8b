#include "ProbeSession.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/WaitFor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fstream>

using TestSupport::waitFor;

using nlohmann::json;
using Platform::FileIconKind;

namespace {

class DesktopAreas : public ProbeSession {
protected:
    // A bundle in Applications/ whose Info.plist names `iconFile` (none when empty).
    std::filesystem::path bundle(const std::string &name, const std::string &iconFile) {
        const auto app = root() / "Applications" / (name + ".app");
        std::filesystem::create_directories(app / "Contents" / "Resources");
        SimDesktop::PlistValue::Dictionary info = {{"CFBundleIdentifier", "com.example." + name},
                                                   {"CFBundleExecutable", name}};
        if (!iconFile.empty())
            info["CFBundleIconFile"] = iconFile;
        std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
        return app;
    }
    static std::string readAll(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(DesktopAreas, TheWorkspaceGivesABundlesOwnIconOrAGenericOneNeverNothing) {
    const auto own = bundle("Painted", "Painted.icns");
    std::ofstream(own / "Contents" / "Resources" / "Painted.png") << "\x89PNG painted";
    bundle("Plain", "");
    bundle("Escaping", "../../../../Users/secret");
    std::filesystem::create_directories(root() / "Users" / "Documents");
    const auto desktop = connectDesktop("com.example.test");
    auto &workspace = desktop->workspace();

    const auto painted = workspace.iconForFile(own.string());
    EXPECT_EQ(painted.kind, FileIconKind::bundle);
    EXPECT_EQ(painted.png, "\x89PNG painted") << "Painted.icns is looked up as Painted.png";

    const struct {
        std::string path;
        FileIconKind kind;
    } generic[] = {
        {(root() / "Applications" / "Plain.app").string(), FileIconKind::application},
        {(root() / "Applications" / "Escaping.app/").string(), FileIconKind::application},
        {"/System/Applications/Notes.app", FileIconKind::application}, // a system path, mapped into the root
        {(root() / "Users" / "Documents").string(), FileIconKind::folder},
        {(root() / "Users" / "missing.txt").string(), FileIconKind::document},
    };
    for (const auto &c : generic) {
        const auto icon = workspace.iconForFile(c.path);
        EXPECT_EQ(icon.kind, c.kind) << c.path;
        EXPECT_EQ(icon.png.substr(0, 4), "\x89PNG") << c.path;
        EXPECT_EQ(icon.png, readAll(icon.path)) << c.path;
        EXPECT_EQ(icon.path.rfind(root().string(), 0), 0u) << "generic icons live in the session root";
    }
    // The control tool answers the same question.
    EXPECT_EQ(control({"icon", own.string()})["kind"], "bundle");

    // Without a desktop the answer is still an image.
    server().kill();
    const auto offline = workspace.iconForFile(own.string());
    EXPECT_EQ(offline.kind, FileIconKind::application);
    EXPECT_EQ(offline.png.substr(0, 4), "\x89PNG");
}

TEST_F(DesktopAreas, TheHidSystemIsReachableThroughTheDesktop) {
    const auto desktop = connectDesktop("com.example.test");
    Platform::Hid *hid = desktop->hid();
    ASSERT_TRUE(hid);
    EXPECT_EQ(desktop->hid(), hid) << "one HID connection per desktop";
    std::vector<std::int64_t> values;
    std::unique_ptr<Platform::HidManager> manager;
    ASSERT_EQ(hid->openManager(0xFF00, 3, [&](const Platform::HidValue &v) { values.push_back(v.value); }, manager), 0);
    const auto keyboards = control({"hid", "list"});
    ASSERT_FALSE(keyboards.empty()) << keyboards.dump();
    const auto id = std::to_string(keyboards[0]["RegistryID"].get<std::uint64_t>());
    control({"hid", "fn", id, "down"});
    control({"hid", "fn", id, "up"});
    EXPECT_TRUE(waitFor([&] { return values.size() == 2; }));
    EXPECT_EQ(values, (std::vector<std::int64_t>{1, 0}));
}

} // namespace
