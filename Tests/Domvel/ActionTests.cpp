/*
 * Pins the catalogue of actions: their stored names and order, their Chinese titles, key texts,
 * categories and flags, and how their parameters are checked. Most tests walk a table of inputs
 * and expected answers, or collect the names of actions with some property and compare the whole
 * list. Later tests follow a resource text from validation, through its reading as a file path or
 * web address, to the exact address that results. The last one reads and writes an action as JSON,
 * where a failure has to name its place in the document.
 */
#include "Domvel/Action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Domvel::Action;
using Domvel::ActionCategory;

TEST(Action, CatalogueOrderAndStoredNames) {
    // The order and the names are part of the stored files and the generated schema.
    const std::vector<std::string> names{
        "back",
        "forward",
        "newTab",
        "closeTab",
        "missionControl",
        "appWindows",
        "desktop",
        "middleClick",
        "leftHalf",
        "rightHalf",
        "maximize",
        "minimize",
        "fullscreen",
        "shortcut",
        "openApplication",
        "openResource",
        "topHalf",
        "bottomHalf",
        "topLeft",
        "topRight",
        "bottomLeft",
        "bottomRight",
        "center",
        "restoreLayout",
        "nextDisplay",
        "previousDisplay",
        "volumeUp",
        "volumeDown",
        "mute",
        "playPause",
        "previousTrack",
        "nextTrack",
        "brightnessUp",
        "brightnessDown",
        "nextDesktop",
        "previousDesktop",
        "emoji",
        "restore",
        "quitApp",
        "showDesktopFiles",
        "hideDesktopFiles",
    };
    const auto &all = Action::allCases();
    // Must stop the test on a mismatch, because the loop indexes `names` with positions taken from
    // `all`.
    ASSERT_EQ(all.size(), names.size());
    for (std::size_t index = 0; index < all.size(); ++index) {
        EXPECT_EQ(all[index].rawValue(), names[index]);
        // The enumerator's number has to equal its position in the list, so a new action put in
        // the middle shifts every later number and fails here.
        EXPECT_EQ(static_cast<std::size_t>(static_cast<Action::Case>(all[index])), index);
        EXPECT_EQ(Action::fromRawValue(names[index]), all[index]);
    }
    EXPECT_EQ(Action::fromRawValue("volumeUp"), Action::volumeUp);
    // Position 26 counting from 0: "back" is 0, "previousDisplay" is 25, "volumeUp" comes next.
    EXPECT_EQ(static_cast<int>(Action::volumeUp), 26);
    // Names match exactly: case, underscores and surrounding spaces all count, and an unknown name
    // gives no action instead of a default.
    for (const char *bad : {"VolumeUp", "volume_up", "", " volumeUp", "volumeUp "})
        EXPECT_EQ(Action::fromRawValue(bad), std::nullopt) << bad;
}

TEST(Action, TitlesKeysAndCategories) {
    struct Case {
        Action action;
        const char *title;
        const char *keys;
        ActionCategory category;
    };
    // A sample of the catalogue, with at least one action from each category. Texts are compared
    // character for character, including the spaces between key symbols, which differ between "⌃ ⌘
    // F" and "⌃⌘ 空格". An empty key text means there is none to show.
    const Case cases[] = {
        {Action::back, "后退", "⌘ [", ActionCategory::input},
        {Action::closeTab, "关闭标签 / 窗口", "⌘ W", ActionCategory::input},
        {Action::missionControl, "调度中心", "⌃ ↑", ActionCategory::system},
        {Action::desktop, "显示桌面", "F11", ActionCategory::system},
        {Action::middleClick, "鼠标中键", "", ActionCategory::input},
        {Action::fullscreen, "切换全屏", "⌃ ⌘ F", ActionCategory::window},
        {Action::openApplication, "打开 / 切换应用", "", ActionCategory::application},
        {Action::openResource, "打开网址 / 文件 / 文件夹", "", ActionCategory::application},
        {Action::restoreLayout, "恢复调整前布局", "", ActionCategory::window},
        {Action::playPause, "播放 / 暂停", "", ActionCategory::media},
        {Action::brightnessDown, "调低外部显示器亮度", "", ActionCategory::system},
        {Action::previousDesktop, "上一个桌面", "⌃ ←", ActionCategory::system},
        {Action::emoji, "插入表情", "⌃⌘ 空格", ActionCategory::input},
        {Action::restore, "恢复最小化窗口", "", ActionCategory::window},
        {Action::quitApp, "退出当前应用", "⌘ Q", ActionCategory::application},
        {Action::hideDesktopFiles, "隐藏桌面文件", "", ActionCategory::system},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.action.title(), c.title) << c.action.rawValue();
        EXPECT_EQ(c.action.keys(), c.keys) << c.action.rawValue();
        EXPECT_EQ(c.action.category(), c.category) << c.action.rawValue();
    }

    // The full list of actions with a key text, in catalogue order. It also covers actions outside
    // the table above, such as "forward" and "newTab", so giving keys to one more action or taking
    // them away fails here.
    std::vector<std::string> withKeys;
    for (const auto action : Action::allCases())
        if (!action.keys().empty())
            withKeys.emplace_back(action.rawValue());
    EXPECT_EQ(withKeys, (std::vector<std::string>{"back", "forward", "newTab", "closeTab", "missionControl",
                                                  "appWindows", "desktop", "fullscreen", "nextDesktop",
                                                  "previousDesktop", "emoji", "quitApp"}));
}

// Both lists are complete, so the actions left out matter as much as those named. "minimize",
// "fullscreen" and "restore" do not count as changing the window frame though the last two are in
// the window category, while moving to another display does. Brightness does not repeat while
// held, though volume does.
TEST(Action, BehaviourFlags) {
    std::vector<std::string> framing, repeating;
    for (const auto action : Action::allCases()) {
        if (action.changesWindowFrame())
            framing.emplace_back(action.rawValue());
        if (action.repeatsWhileHeld())
            repeating.emplace_back(action.rawValue());
    }
    EXPECT_EQ(framing, (std::vector<std::string>{"leftHalf", "rightHalf", "maximize", "topHalf", "bottomHalf",
                                                 "topLeft", "topRight", "bottomLeft", "bottomRight", "center",
                                                 "restoreLayout", "nextDisplay", "previousDisplay"}));
    EXPECT_EQ(repeating, (std::vector<std::string>{"volumeUp", "volumeDown"}));
}

TEST(ActionCategory, OrderAndTitles) {
    const std::vector<std::string> titles{"按键与导航", "应用与文件", "窗口管理", "桌面与系统", "音量与媒体"};
    const auto &all = ActionCategory::allCases();
    ASSERT_EQ(all.size(), titles.size());
    for (std::size_t index = 0; index < all.size(); ++index) {
        // A category's raw value is its Chinese title, so changing a title also changes what
        // fromRawValue accepts. This is why the English word "window" finds nothing below.
        EXPECT_EQ(all[index].rawValue(), titles[index]);
        EXPECT_EQ(ActionCategory::fromRawValue(titles[index]), all[index]);
    }
    EXPECT_EQ(all[2], ActionCategory::window);
    EXPECT_EQ(ActionCategory::fromRawValue("window"), std::nullopt);

    // Every category offers at least one action, so no picker group is empty.
    for (const auto category : all) {
        bool used = false;
        for (const auto action : Action::allCases())
            used = used || action.category() == category;
        EXPECT_TRUE(used) << category.rawValue();
    }
}

TEST(Action, ValidationError) {
    const std::string chooseApp = "请选择要打开的应用。";
    const std::string chooseResource = "请选择文件、文件夹，或填写完整的 http(s) 网址。";
    using Text = std::optional<std::string>;
    struct Case {
        Action action;
        // Absent and empty are separate inputs here, yet both lead to the same message when an
        // application is to be opened.
        Text resource;
        Text bundle;
        Text error;
    };
    // Trimming differs between the two kinds: " /tmp/a " passes as a resource to open, while "
    // /X.app" is refused as an application because its first character is not a slash.
    const Case cases[] = {
        {Action::openApplication, "/Applications/X.APP", "  ", std::nullopt},
        {Action::openApplication, "/Applications/X.app", std::nullopt, std::nullopt},
        {Action::openApplication, "/Applications/X.app/", std::nullopt, std::nullopt},
        {Action::openApplication, "/Applications/X.app", "\u3000\n", std::nullopt},
        {Action::openApplication, "Applications/X.app", std::nullopt, chooseApp},
        {Action::openApplication, " /X.app", std::nullopt, chooseApp}, // the resource is not trimmed
        {Action::openApplication, "/X.app ", std::nullopt, chooseApp},
        {Action::openApplication, "/.app", std::nullopt, chooseApp}, // a hidden name has no extension
        {Action::openApplication, "/Applications/X", std::nullopt, chooseApp},
        {Action::openApplication, "/Applications/X.apps", std::nullopt, chooseApp},
        {Action::openApplication, std::nullopt, std::nullopt, chooseApp},
        {Action::openApplication, "", "", chooseApp},
        {Action::openApplication, "%%garbage", "com.example.x", std::nullopt},
        {Action::openApplication, std::nullopt, " com.example.x ", std::nullopt},
        {Action::openResource, " /tmp/a ", std::nullopt, std::nullopt},
        {Action::openResource, "https://example.com/x", std::nullopt, std::nullopt},
        {Action::openResource, "https://u@h", "com.example.x", chooseResource},
        {Action::openResource, std::nullopt, std::nullopt, chooseResource},
        {Action::openResource, "   ", std::nullopt, chooseResource},
        {Action::shortcut, "%%garbage", "  ", std::nullopt},
        {Action::leftHalf, "ftp://x", std::nullopt, std::nullopt},
        {Action::volumeUp, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.action.validationError(c.resource, c.bundle), c.error)
            << c.action.rawValue() << " " << c.resource.value_or("(absent)");
}

TEST(Action, ResourceURL) {
    using FilePath = Action::FilePath;
    using WebAddress = Action::WebAddress;

    // Whitespace around the text, line breaks included, is dropped before it is read, and a
    // leading slash then makes it a file path. The variant is checked with ASSERT first, since
    // std::get throws on the wrong alternative.
    const auto file = Action::resourceURL(" /tmp/a \n");
    ASSERT_TRUE(file && std::holds_alternative<FilePath>(*file));
    EXPECT_EQ(std::get<FilePath>(*file).path, "/tmp/a");
    const auto root = Action::resourceURL("/");
    ASSERT_TRUE(root && std::holds_alternative<FilePath>(*root));

    // The scheme may be in capitals, and a port, query and fragment are all allowed.
    for (const char *text : {"https://h/x", "http://h", "HTTPS://h", " https://example.com:8443/a?b=c#d "}) {
        const auto url = Action::resourceURL(text);
        ASSERT_TRUE(url && std::holds_alternative<WebAddress>(*url)) << text;
    }
    const auto web = Action::resourceURL("\thttps://example.com/a?b=c ");
    ASSERT_TRUE(web);
    // `text` holds the trimmed address while `url` holds its parsed form, so the two must describe
    // the same address.
    EXPECT_EQ(std::get<WebAddress>(*web).text, "https://example.com/a?b=c");
    EXPECT_EQ(std::get<WebAddress>(*web).url.lowercasedHost(), "example.com");

    for (const char *text : {"https:///p", "https://u@h", "https://u:p@h", "https://@h", "https://:@h",
                             "https://allowed.example@evil.example/x", "ftp://h", "mailto:a@b", "file:///x",
                             "javascript:alert(1)", "https:h", "words", "", "   ", "https://h x"})
        EXPECT_EQ(Action::resourceURL(text), std::nullopt) << text;
}

// Addresses people paste every day read as the system reads them: text outside the URL grammar in
// the path, query and fragment is percent-encoded as UTF-8, an international host becomes its ASCII
// form; what is refused for safety stays refused in its international form too.
TEST(Action, ResourceURLTakesPastedAddressesAsTheSystemDoes) {
    // Each pair is the typed text and the address kept for it. Escapes already present stay as
    // they are, so "%E9" does not become "%25E9", but the lone percent sign in "100%" turns into
    // "%25". Only the first # starts the fragment; a second one becomes "%23".
    const std::pair<const char *, const char *> accepted[] = {
        {"https://zh.wikipedia.org/wiki/键盘", "https://zh.wikipedia.org/wiki/%E9%94%AE%E7%9B%98"},
        {"https://example.com/a b|c?q=x y|z#frag ment",
         "https://example.com/a%20b%7Cc?q=x%20y%7Cz#frag%20ment"},
        {"https://例子.测试/路径", "https://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84"},
        {"http://Bücher.example:8080", "http://xn--bcher-kva.example:8080"},
        {"https://example.com/100%", "https://example.com/100%25"},
        {"https://example.com/%E9%94%AE?a=%20", "https://example.com/%E9%94%AE?a=%20"},
        {"https://example.com/a#b#c", "https://example.com/a#b%23c"},
        {"https://example.com/{x}^\\", "https://example.com/%7Bx%7D%5E%5C"},
    };
    for (const auto &[text, opened] : accepted) {
        const auto url = Action::resourceURL(text);
        ASSERT_TRUE(url && std::holds_alternative<Action::WebAddress>(*url)) << text;
        EXPECT_EQ(std::get<Action::WebAddress>(*url).text, opened) << text;
    }
    // Encoding must not open a way round the earlier rules: user information, a foreign scheme and
    // an empty host fail here as well. In the xn--a address the label 例子 is one accepted above, so
    // it is the xn--a label that makes it fail.
    for (const char *text : {"https://用户@例子.测试/", "https://u:密码@example.com/", "ftp://例子.测试/",
                             "https:///键盘", "https://例子 测试/", "https://xn--a.例子/", "键盘"})
        EXPECT_EQ(Action::resourceURL(text), std::nullopt) << text;
}

TEST(Action, Json) {
    EXPECT_EQ(Action(Action::volumeUp).toJson(), Base::Json::Value("volumeUp"));
    // `value` is a local that lives until fromJson returns, so the reader can refer to it
    // throughout the call. The second argument is the place in the document that errors are to
    // report.
    const auto read = [](const std::string &json) {
        const auto value = Base::Json::parse(json);
        return Action::fromJson(Base::Json::Reader(value, "rules[0].action"));
    };
    EXPECT_EQ(read(R"("previousDisplay")"), Action::previousDisplay);
    // Only the name is a valid stored form: 26 is the number of volumeUp, yet it is refused like
    // null or an array.
    for (const char *bad : {R"("VolumeUp")", R"("volume_up")", R"("")", "26", "null", R"(["back"])"})
        EXPECT_THROW(read(bad), Base::Json::DecodeError) << bad;
    try {
        read(R"("VolumeUp")");
    } catch (const Base::Json::DecodeError &error) {
        // The loop above already requires this same text to throw, so only the wording is checked
        // here: the message must contain the path handed to the reader.
        EXPECT_NE(error.description().find("rules[0].action"), std::string::npos) << error.description();
    }
}
