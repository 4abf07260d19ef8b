#include "ActionSession.h"

#include <gtest/gtest.h>

#include <fstream>

using Domvel::Action;
using Json = nlohmann::json;

namespace {

class ResourceActions : public ActionSession {
protected:
    std::string lastOpened() {
        const Json opens = control({"opens"});
        return opens.empty() ? std::string() : opens.back()["url"].get<std::string>();
    }
};

// A file opens in the application that claims its type; a folder, an address (trimmed, and as a
// Chinese-speaking user pastes it) go to the workspace; what does not exist or is no resource
// fails before anything is opened; a refused open says so.
TEST_F(ResourceActions, OpenResourceOpensFilesFoldersAndAddresses) {
    const pid_t pid = startFixture();
    const auto document = output() / "note.tavrinverify";
    std::ofstream(document) << "check";

    run(Action::openResource, pid, "  " + document.string() + "\n");
    EXPECT_TRUE(waitForOutput("fixture-state.json",
                              [&](const Json &s) { return s["openedResource"] == document.string(); }));
    run(Action::openResource, pid, output().string());
    EXPECT_EQ(lastOpened(), output().string());
    run(Action::openResource, pid, " https://zh.wikipedia.org/wiki/键盘 ");
    EXPECT_EQ(lastOpened(), "https://zh.wikipedia.org/wiki/%E9%94%AE%E7%9B%98");

    const auto opens = control({"opens"}).size();
    EXPECT_EQ(failureOf(Action::openResource, pid, (output() / "gone.txt").string()),
              "指定文件或文件夹不存在，请重新选择");
    for (const char *text : {"", "ftp://example.com/a", "https://user@example.com/", "notes.txt"})
        EXPECT_EQ(failureOf(Action::openResource, pid, std::string(text)), "网址或本地路径无效") << text;
    EXPECT_EQ(control({"opens"}).size(), opens);

    control({"open", "fail", "https://blocked.example"});
    EXPECT_EQ(failureOf(Action::openResource, pid, std::string("https://blocked.example/x")),
              "无法打开指定资源");
}

} // namespace
