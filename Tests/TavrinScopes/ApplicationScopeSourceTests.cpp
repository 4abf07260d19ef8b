/*
 * Checks which file URLs give an application scope and which identifier, name and path it then
 * carries. The tests write bundles below the fixture's session root, send a URL through scopeOf to
 * application() and compare the outcome. URLs and expected paths are mostly written as the session
 * sees them, so "/Applications/Upper.APP" is the folder "Applications/Upper.APP" below that root
 * on disk. A bundle has to be written before its URL is looked up, since the files found there
 * decide the answer.
 */
#include "Support/FixtureAppsSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using LunketCore::AppScope;
using Tavrin::ApplicationScopeSource::application;

namespace {

// The acceptance rule on the bundles of a real session root, where links and executables are files.
class ApplicationScopes : public TestSupport::FixtureAppsSession {
protected:
    // "<root>/<folder>/<name>" with an Info.plist of these entries and, when named, its executable.
    void makeBundle(const std::string &name, const std::string &identifier, bool executable = true,
                    const std::string &folder = "Applications") {
        const fs::path contents = inRoot(folder) / name / "Contents";
        // An ofstream makes no folders and fails silently without them, so the whole chain is made
        // first.
        fs::create_directories(contents / "MacOS");
        std::ofstream(contents / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>CFBundleIdentifier</key><string>" << identifier << "</string>"
            << "<key>CFBundleExecutable</key><string>App</string></dict></plist>\n";
        // The plist names App either way, so a bundle made without it differs by the missing file
        // alone.
        if (executable) {
            std::ofstream(contents / "MacOS" / "App") << "#!/bin/sh\n";
            // A newly written file has no execute bit; owner_all sets the mode to 0700.
            fs::permissions(contents / "MacOS" / "App", fs::perms::owner_all);
        }
    }
    std::optional<AppScope> scopeOf(const std::string &url) { return application(program(), url); }
};

TEST_F(ApplicationScopes, AcceptsApplicationBundlesOnlyAndStoresTheResolvedPath) {
    const std::string fixture(SimDesktopFixtures::inputFixture);
    const AppScope fixtureScope{fixture, "TavrinInputFixture", "/Applications/TavrinInputFixture.app"};
    makeBundle("Upper.APP", "com.example.upper");
    // Each ".app" is taken out of the name, not just the last: "My.app Tools.app" becomes "My
    // Tools". The match minds case there, so "Upper.APP" keeps its ending although it is accepted
    // as a bundle.
    makeBundle("My.app Tools.app", "com.example.tools");
    makeBundle("NoExecutable.app", "com.example.none", false);
    makeBundle("NoIdentifier.app", "");
    makeBundle("Notes.app.txt", "com.example.notes");
    // The link is accepted under its target's name and path, not its own.
    fs::create_directory_symlink(inRoot("Applications/TavrinInputFixture.app"),
                                 inRoot("Applications/Link.app"));
    // Outside the system's folders a bundle keeps the path that leads to it: the session's
    // "/Users/<name>/Apps/Home.app" is the program's "<root>/Users/<name>/Apps/Home.app".
    const fs::path home = program().paths().home();
    // Taken as text, without touching the disk: a home of "<root>/Users/me" gives "Users/me", and
    // the slash makes it absolute again.
    const std::string homeInTheSession = "/" + home.lexically_relative(root()).string();
    makeBundle("Home.app", "com.example.home", true, homeInTheSession.substr(1) + "/Apps");

    const struct {
        std::string url;
        std::optional<AppScope> scope;
    } cases[] = {
        {"file:///Applications/TavrinInputFixture.app", fixtureScope},
        {"file:///Applications/TavrinInputFixture.app/", fixtureScope},
        {"file:///Applications/./Sub/../TavrinInputFixture.app", fixtureScope},
        {"file:///Applications/Link.app", fixtureScope},
        {"file:///Applications/Upper.APP",
         AppScope{"com.example.upper", "Upper.APP", "/Applications/Upper.APP"}},
        {"file:///Applications/My.app%20Tools.app",
         AppScope{"com.example.tools", "My Tools", "/Applications/My.app Tools.app"}},
        {"file://" + homeInTheSession + "/Apps/Home.app",
         AppScope{"com.example.home", "Home", (home / "Apps" / "Home.app").string()}},
        {"file://" + (home / "Apps" / "Home.app").string(),
         AppScope{"com.example.home", "Home", (home / "Apps" / "Home.app").string()}},
        {"file:///Applications/NoExecutable.app", std::nullopt},
        {"file:///Applications/NoIdentifier.app", std::nullopt},
        {"file:///Applications/Notes.app.txt", std::nullopt},
        {"file:///Applications/Missing.app", std::nullopt},
        {"https://example.com/Applications/TavrinInputFixture.app", std::nullopt},
        {"/Applications/TavrinInputFixture.app", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scopeOf(c.url), c.scope) << c.url;
}

// The Finder is "访达" whatever its bundle is called, and is found where the workspace has it.
TEST_F(ApplicationScopes, TheFinderIsNamedInChinese) {
    const std::string url = Tavrin::ApplicationScopeSource::finderURL(program());
    const auto scope = scopeOf(url);
    // Ends the test here on an empty scope, which the lines below would dereference.
    ASSERT_TRUE(scope) << url;
    EXPECT_EQ(scope->id, "com.apple.finder");
    EXPECT_EQ(scope->name, "访达");
    EXPECT_EQ(scope->path, "/System/Library/CoreServices/Finder.app");
}

} // namespace
