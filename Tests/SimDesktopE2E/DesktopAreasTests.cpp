/*
 * Checks what a client gets from the simulated desktop beyond events: icons, HID values, bundles
 * and running applications. Most tests write bundles below the session's root, connect a client
 * and compare its answers with the files on disk. Paths come in two forms, the real one under
 * root() and the system one such as /Applications/Name.app, and both lead to the same bundle. The
 * icon files are not real images: they carry only the first four bytes of a PNG, so a test can
 * recognise its own bytes in an answer.
 */
#include "ProbeSession.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using TestSupport::waitFor;

using nlohmann::json;
using Platform::FileIconKind;

namespace {

class DesktopAreas : public ProbeSession {
protected:
    // A bundle in Applications/ whose Info.plist names `iconFile` (none when empty).
    std::filesystem::path bundle(const std::string &name, const std::string &iconFile) {
        // Creates the folders and the Info.plist but not the executable the plist names.
        const auto app = root() / "Applications" / (name + ".app");
        std::filesystem::create_directories(app / "Contents" / "Resources");
        SimDesktop::PlistValue::Dictionary info = {{"CFBundleIdentifier", "com.example." + name},
                                                   {"CFBundleExecutable", name}};
        if (!iconFile.empty())
            info["CFBundleIconFile"] = iconFile;
        // The temporary stream closes at the end of this statement, so the plist is complete
        // before a desktop reads it. Writing it again replaces the earlier content.
        std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
        return app;
    }
    static std::string readAll(const std::filesystem::path &path) {
        // A file that can't be opened gives an empty string, so a comparison with this result
        // needs a check that the other side is not empty.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(DesktopAreas, TheWorkspaceGivesABundlesOwnIconOrAGenericOneNeverNothing) {
    const auto own = bundle("Painted", "Painted.icns");
    std::ofstream(own / "Contents" / "Resources" / "Painted.png") << "\x89PNG painted";
    bundle("Plain", "");
    // From Contents/Resources, four steps up lead through Contents, the bundle and Applications to
    // the session's root, so this name points to Users/secret, outside the bundle. Such a name
    // must give the generic icon.
    bundle("Escaping", "../../../../Users/secret");
    std::filesystem::create_directories(root() / "Users" / "Documents");
    const auto desktop = connectDesktop("com.example.test");
    auto &workspace = desktop->workspace();

    const auto painted = workspace.iconForFile(own.string());
    EXPECT_EQ(painted.kind, FileIconKind::bundle);
    EXPECT_EQ(painted.png, "\x89PNG painted") << "Painted.icns is looked up as Painted.png";

    // Cases without an icon of their own: a bundle that names none, one whose icon name leads
    // outside, with a trailing slash on its path, a system path, an existing folder, and a file
    // that does not exist and still gets a document icon.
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
        // The bytes must be those of the file the answer names. The signature check above rules
        // out that both are merely empty.
        EXPECT_EQ(icon.png, readAll(icon.path)) << c.path;
        // rfind with start position 0 matches only at the beginning, so this is a prefix test.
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

// An icon is read off the desktop's loop: a bundle on a share whose files never answer holds its
// asker alone, while every other client is answered, an icon elsewhere included.
TEST_F(DesktopAreas, AnIconOnAShareThatNeverAnswersHoldsOnlyItsAsker) {
    FUSE_SHARE_OR_SKIP();
    TestSupport::TemporaryFolder backing;
    std::filesystem::create_directories(backing.path() / "Stuck.app" / "Contents");
    // Held by pointer so that the test can unmount it early. Even looking up a name below the
    // mount point never returns, and backing is declared first so that it outlives the share.
    auto share = std::make_unique<TestSupport::FuseShare>(
        root() / "Volumes" / "Dead", backing.path(),
        TestSupport::FuseShare::Delays{.lookup = TestSupport::FuseShare::never});
    const auto own = bundle("Painted", "Painted.png");
    std::ofstream(own / "Contents" / "Resources" / "Painted.png") << "\x89PNG painted";
    const auto stuck = connectDesktop("com.example.stuck");
    const auto other = connectDesktop("com.example.other");
    // Its answer waits on the share, in the desktop and then in this client, until the share goes.
    std::thread asker([&] { stuck->workspace().iconForFile("/Volumes/Dead/Stuck.app"); });
    // Linux lists a process's threads under /proc/<pid>/task, each with its name in comm. Names
    // are cut at 15 characters, and "file answers" has 12. A thread that ends during the scan
    // gives an empty name and does not match.
    const auto reading = [&] {
        for (const auto &task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(server().pid()) + "/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name == "file answers")
                return true;
        }
        return false;
    };
    // These checks are EXPECT, not ASSERT: an early return would destroy asker while it is still
    // joinable, and std::thread then terminates the program.
    EXPECT_TRUE(waitFor(reading)) << "the desktop reads the icon on a thread of its own";
    // Both requests are made while the first icon is still pending, one through the control tool
    // and one from a second client.
    EXPECT_FALSE(control({"apps"}).empty());
    EXPECT_EQ(other->workspace().iconForFile(own.string()).png, "\x89PNG painted");
    // The share has to go before the join, because the asker returns only when its lookup is
    // released; the other way round, the test would hang.
    share.reset();
    asker.join();
}

TEST_F(DesktopAreas, TheHidSystemIsReachableThroughTheDesktop) {
    const auto desktop = connectDesktop("com.example.test");
    Platform::Hid *hid = desktop->hid();
    ASSERT_TRUE(hid);
    EXPECT_EQ(desktop->hid(), hid) << "one HID connection per desktop";
    std::vector<std::int64_t> values;
    // Declared after values, so it is destroyed first, while the vector its callback writes to
    // still exists.
    std::unique_ptr<Platform::HidManager> manager;
    // The result 0 means success, and the manager comes back through the last argument.
    ASSERT_EQ(hid->openManager(
                  0xFF00, 3, [&](const Platform::HidValue &v) { values.push_back(v.value); }, manager),
              0);
    const auto keyboards = control({"hid", "list"});
    ASSERT_FALSE(keyboards.empty()) << keyboards.dump();
    const auto id = std::to_string(keyboards[0]["RegistryID"].get<std::uint64_t>());
    // The key's two edges arrive as separate values, 1 for down and 0 for up, which is why two are
    // awaited.
    control({"hid", "fn", id, "down"});
    control({"hid", "fn", id, "up"});
    EXPECT_TRUE(waitFor([&] { return values.size() == 2; }));
    EXPECT_EQ(values, (std::vector<std::int64_t>{1, 0}));
}

// A bundle named by its system path is read inside the session's root and named the same way
// back; resources are found only inside the bundle and only when they exist.
TEST_F(DesktopAreas, BundlesOpenBySystemPathAndFindTheirResources) {
    const auto app = bundle("Brightness", "");
    SimDesktop::PlistValue::Dictionary info = {{"CFBundleIdentifier", "com.example.Brightness"},
                                               {"CFBundleExecutable", "Brightness"},
                                               {"CFBundleVersion", "42"},
                                               {"CFBundleShortVersionString", "1.2"}};
    // Replaces the plist that bundle() wrote with one that also has both version keys.
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    const auto resources = app / "Contents" / "Resources";
    std::ofstream(resources / "m1ddc") << "#!/bin/sh\n";
    // Adds the one bit and keeps the other permissions. It is all that sets m1ddc apart from
    // notes.txt for isExecutableFile().
    std::filesystem::permissions(resources / "m1ddc", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::ofstream(resources / "notes.txt") << "text";
    const auto desktop = connectDesktop("com.example.test");
    auto &bundles = desktop->bundles();

    const auto opened = bundles.open("/Applications/Brightness.app");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->path, "/Applications/Brightness.app");
    EXPECT_EQ(opened->identifier(), "com.example.Brightness");
    EXPECT_EQ(opened->infoString("CFBundleVersion"), "42");
    EXPECT_EQ(opened->infoString("CFBundleShortVersionString"), "1.2");
    // Built from CFBundleExecutable alone: no such file was created here, so a path in the answer
    // does not mean that the file exists.
    EXPECT_EQ(opened->executablePath(), "/Applications/Brightness.app/Contents/MacOS/Brightness");
    EXPECT_EQ(bundles.open(app.string())->path, "/Applications/Brightness.app") << "the root's own path too";

    const auto tool = bundles.pathForResource(*opened, "m1ddc", "");
    ASSERT_TRUE(tool);
    EXPECT_EQ(*tool, "/Applications/Brightness.app/Contents/Resources/m1ddc");
    EXPECT_TRUE(bundles.isExecutableFile(*tool));
    // Name and extension are joined to notes.txt; the empty extension above leaves the name as it
    // is.
    const auto notes = bundles.pathForResource(*opened, "notes", "txt");
    ASSERT_TRUE(notes);
    EXPECT_FALSE(bundles.isExecutableFile(*notes));
    // ".." and "../Info.plist" do exist, in Contents, so they are refused for lying outside
    // Resources and not for being absent. The last name climbs out of the bundle to usr/bin/open
    // below the session's root.
    for (const char *name : {"missing", "..", "../Info.plist", "../../../../usr/bin/open"})
        EXPECT_FALSE(bundles.pathForResource(*opened, name, "")) << name;

    EXPECT_FALSE(bundles.open("/Applications/Nothing.app"));
    EXPECT_FALSE(bundles.open("/Users"));
    EXPECT_FALSE(bundles.mainBundle()) << "the test runs from its build tree, outside any bundle";
}

// The icon the desktop knows for a running application: its bundle's own, else the generic one.
TEST_F(DesktopAreas, ARunningApplicationHasItsBundlesIconOrTheGenericOne) {
    // The stream creates no folders, so this relies on the session already having Notes.app with
    // its Resources. Without them the write would fail silently and show only as a wrong icon kind
    // below.
    std::ofstream(root() / "System" / "Applications" / "Notes.app" / "Contents" / "Resources" / "AppIcon.png")
        << "\x89PNG notes";
    const auto desktop = connectDesktop("com.example.test");
    // The qualified name matters: QCoro's waitFor runs an event loop until the task is done and
    // returns its result, while the unqualified one polls a condition.
    const auto launched = QCoro::waitFor(desktop->workspace().openApplication(
        "/System/Applications/Notes.app", Platform::OpenConfiguration{}));
    ASSERT_TRUE(launched.application);
    const auto notes = launched.application->icon();
    EXPECT_EQ(notes.kind, FileIconKind::bundle);
    EXPECT_EQ(notes.png, "\x89PNG notes");

    // The test process counts as a running application because it is connected to the desktop.
    const auto own = desktop->workspace().runningApplication(::getpid());
    ASSERT_TRUE(own);
    const auto generic = own->icon();
    EXPECT_EQ(generic.kind, FileIconKind::application) << "a process without a bundle";
    // Skips the first byte, 0x89, and compares the three letters after it.
    EXPECT_EQ(generic.png.substr(1, 3), "PNG");
}

// Every session has the program's own bundle, assembled by the build, where the system keeps it.
TEST_F(DesktopAreas, TheSessionHasTheProgramsOwnBundle) {
    const auto desktop = connectDesktop("com.example.test");
    auto &bundles = desktop->bundles();
    const auto own = bundles.open("/Applications/Tavrin.app");
    ASSERT_TRUE(own);
    // Identifier and version are compared with the build's own constants, so a bundle left over
    // from another configuration would fail here.
    EXPECT_EQ(own->identifier(), TAVRIN_BUNDLE_IDENTIFIER);
    EXPECT_EQ(own->infoString("CFBundleShortVersionString"), TAVRIN_VERSION);
    // Only the presence of the build number is required, not a particular value.
    EXPECT_TRUE(own->infoString("CFBundleVersion"));
    ASSERT_TRUE(own->executablePath());
    // Unlike the path alone, this needs the executable to be there and to have its permission bit.
    EXPECT_TRUE(bundles.isExecutableFile(*own->executablePath()));
    const auto tool = bundles.pathForResource(*own, "m1ddc", "");
    ASSERT_TRUE(tool);
    EXPECT_TRUE(bundles.isExecutableFile(*tool));
    for (const char *image : {"AppIcon", "BrandIcon", "TavrinMenu"})
        EXPECT_TRUE(bundles.pathForResource(*own, image, "png")) << image;
    // The kind "bundle" shows that the icon named in the plist was found; a generic one would mean
    // that name and image do not match.
    EXPECT_EQ(desktop->workspace().iconForFile("/Applications/Tavrin.app").kind, FileIconKind::bundle);
}

} // namespace
