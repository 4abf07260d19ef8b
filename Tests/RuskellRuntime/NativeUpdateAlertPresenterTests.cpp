#include "Ruskell/Runtime/NativeUpdateAlertPresenter.h"

#include "Support/WaitFor.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// Alerts that stay on screen until their dismissal closes them, as a person who has not answered
// yet leaves them.
class UnansweredAlerts : public Platform::Alerts {
public:
    QCoro::Task<int> run(Platform::AlertOptions options,
                         std::shared_ptr<Platform::CancelToken> dismissal) override {
        const std::string title = options.message;
        onScreen.push_back(title);
        while (!dismissal || !dismissal->isCancelled())
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        std::erase(onScreen, title);
        co_return notShown;
    }

    std::vector<std::string> onScreen;
};

Ruskell::NativeUpdatePrompt prompt(const std::string &title) {
    return {title, "", std::nullopt, "下载更新", "稍后"};
}

} // namespace

// A newer prompt replaces the one shown: the older alert leaves the screen and answers "no" once,
// so at most one update alert is ever up; the presenter's end closes the last one.
TEST(NativeUpdateAlertPresenter, AReplacedAlertClosesAndAnswersNo) {
    UnansweredAlerts alerts;
    std::vector<std::string> answers;
    const auto answer = [&](std::string title) {
        return [&answers, title](bool yes) { answers.push_back(title + (yes ? " yes" : " no")); };
    };
    {
        Ruskell::NativeUpdateAlertPresenter presenter(alerts);
        presenter.present(prompt("1.1 可更新"), Platform::AlertStyle::informational, answer("1.1"));
        ASSERT_TRUE(TestSupport::waitFor([&] { return alerts.onScreen.size() == 1; }));
        presenter.present(prompt("1.2 已准备好"), Platform::AlertStyle::informational, answer("1.2"));
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return alerts.onScreen == std::vector<std::string>{"1.2 已准备好"}; }));
        EXPECT_EQ(answers, std::vector<std::string>{"1.1 no"});
    }
    EXPECT_TRUE(TestSupport::waitFor([&] { return alerts.onScreen.empty(); }));
    EXPECT_EQ(answers, std::vector<std::string>{"1.1 no"});
}
