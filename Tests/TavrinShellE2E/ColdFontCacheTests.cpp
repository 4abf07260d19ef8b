#include "ProgramSession.h"

#include "Base/Files.h"
#include "Base/Uuid.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

namespace ColdFontCacheTests {

namespace {

namespace fs = std::filesystem;
namespace KeyCode = SystemValues::KeyCode;
using TestSupport::programTimeout;
using TestSupport::waitFor;

// The program started as a person starts it after a font update or with a cleared cache: fontconfig
// has no cache yet and over 700 font files to look at, seconds of work at the font database's first
// use. The program's keyboard tap answers from its first key all the same.
class ColdFontCache : public ProgramSession {
protected:
    static constexpr int fontFiles = 720;

    // Links to the system's fonts in the session's font folder, and a fontconfig configuration of
    // the program's own whose cache folder is empty: the environment the program gets.
    std::map<std::string, std::string> manyFontsAndAColdCache() {
        std::vector<fs::path> system;
        for (const auto &entry : fs::recursive_directory_iterator("/usr/share/fonts"))
            if (entry.is_regular_file() &&
                (entry.path().extension() == ".ttf" || entry.path().extension() == ".ttc" ||
                 entry.path().extension() == ".otf"))
                system.push_back(entry.path());
        EXPECT_FALSE(system.empty());
        const auto fonts = root() / "Library" / "Fonts" / "Collection";
        fs::create_directories(fonts);
        for (int at = 0; at < fontFiles && !system.empty(); ++at) {
            const auto &font = system[static_cast<std::size_t>(at) % system.size()];
            fs::create_symlink(font, fonts / (std::to_string(at) + "-" + font.filename().string()));
        }
        const auto configuration = root() / "private" / "etc" / "fonts" / "fonts.conf";
        fs::create_directories(configuration.parent_path());
        Base::Files::writeAtomically(configuration,
                                     "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                     "  <dir>/usr/share/fonts</dir>\n  <dir>" +
                                         fonts.string() + "</dir>\n  <cachedir>" +
                                         (home() / ".cache" / "fontconfig-cold").string() +
                                         "</cachedir>\n"
                                         "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                                         "</fontconfig>\n");
        return {{"FONTCONFIG_FILE", configuration.string()}};
    }

    void writeTheArrowRule() {
        auto document = Quenlar::ConfigurationDocument();
        document.keyboard.rules.insert(
            document.keyboard.rules.begin(),
            LunketCore::MappingRule(Base::Uuid::random(), "左移", std::nullopt,
                                    LunketCore::Shortcut(KeyCode::H, 0x40000, "H"),
                                    LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, std::nullopt));
        fs::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    }

    // The keys that arrived, at the Finder or at the program, whichever was in front.
    Json arrivedKeys() {
        Json keys = Json::array();
        for (const char *application : {"com.apple.finder", "com.orvane.tavrin"})
            for (const auto &delivery : control({"deliveries", application}))
                if (delivery.value("type", 0) == 10)
                    keys.push_back(delivery.value("keyCode", delivery.value("code", -1)));
        return keys;
    }

    void pressControlH() {
        control({"key", "down", std::to_string(KeyCode::Control)});
        control({"key", "press", std::to_string(KeyCode::H)});
        control({"key", "up", std::to_string(KeyCode::Control)});
    }
};

// ⌃H is typed from the moment the tap appears until the window is up and a few keys after, each
// key once the one before arrived; every one arrives as ←, and no tap is switched off (the
// session's guard).
TEST_F(ColdFontCache, TheKeyboardTapAnswersFromItsFirstKey) {
    writeTheArrowRule();
    const auto environment = manyFontsAndAColdCache();
    control({"log", "deliveries", "on"});
    control({"activate", "com.apple.finder"});
    auto &program =
        start(root() / "Applications" / "Tavrin.app" / "Contents" / "MacOS" / "Tavrin", {}, environment);
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program.pid()).count(hidTap) >= 1; }, programTimeout))
        << program.standardError();
    std::size_t pressed = 0;
    for (int afterTheWindow = 0; afterTheWindow < 3 && pressed < 300;) {
        pressControlH();
        ++pressed;
        ASSERT_TRUE(waitFor([&] { return arrivedKeys().size() >= pressed; }, programTimeout));
        afterTheWindow += mainWindow(program.pid()).has_value();
    }
    EXPECT_EQ(arrivedKeys(), Json(std::vector<int>(pressed, KeyCode::LeftArrow)));
    EXPECT_TRUE(fs::exists(home() / ".cache" / "fontconfig-cold")) << "the cache was not the program's own";
}

} // namespace

} // namespace ColdFontCacheTests
