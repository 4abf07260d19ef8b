#include "Tavrin/Verification/Input/ApplicationSwitcherInputVerification.h"

#include "Platform/RunLoop.h"
#include "Tavrin/Switcher/ApplicationSwitcherTap.h"
#include "Tavrin/Verification/VerificationEnding.h"

#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>

namespace Tavrin {

namespace {

using Action = ApplicationSwitcherInputVerification::Action;

constexpr auto busyLimit = std::chrono::seconds(1);

struct Input {
    std::uint16_t keyCode;
    bool keyDown;
    std::uint64_t flags;
    std::uint32_t handedAs;
};

// Command-Tab, F with Command, then the left Command key let go.
const Input sequence[] = {
    {SystemValues::KeyCode::Tab, true, SystemValues::EventFlag::Command, SystemValues::EventType::KeyDown},
    {SystemValues::KeyCode::Tab, false, SystemValues::EventFlag::Command, SystemValues::EventType::KeyUp},
    {SystemValues::KeyCode::F, true, SystemValues::EventFlag::Command, SystemValues::EventType::KeyDown},
    {SystemValues::KeyCode::F, false, SystemValues::EventFlag::Command, SystemValues::EventType::KeyUp},
    {SystemValues::KeyCode::Command, false, 0, SystemValues::EventType::FlagsChanged},
};
const std::vector<bool> expectedConsumed{true, true, true, true, false};

// What the main side saw; touched on the main thread only.
struct MainSide {
    bool sessionOpen = false;
    std::vector<Action> actions;
};

// Written by the worker before it signals, read by the main thread after.
struct Result {
    std::vector<bool> consumed;
};

[[noreturn]] void fail(const std::string &message) {
    VerificationEnding::fail(ApplicationSwitcherInputVerification::failurePrefix + message);
}

// Runs on the worker; empty when an event cannot be made.
std::vector<bool> feed(Platform::Desktop &desktop, ApplicationSwitcherTap &tap) {
    std::vector<bool> consumed;
    for (const auto &input : sequence) {
        auto event = desktop.events().createKeyboardEvent(nullptr, input.keyCode, input.keyDown);
        if (!event)
            return {};
        event->flags = input.flags;
        event->type = input.handedAs;
        consumed.push_back(tap.handle(*event));
    }
    return consumed;
}

void judgeDeliveries(const MainSide &main) {
    const std::vector<Action> expected{Action::tab(false), Action::letter("F"), Action::release()};
    if (main.actions != expected || main.sessionOpen)
        fail("应用切换动作顺序错误：actions=" + ApplicationSwitcherInputVerification::listing(main.actions) +
             ", open=" + (main.sessionOpen ? "true" : "false"));
    VerificationEnding::succeed(ApplicationSwitcherInputVerification::passLine);
}

} // namespace

void ApplicationSwitcherInputVerification::run(Platform::Desktop &desktop) {
    // Never started: no event tap, no real keyboard; only its input thread runs.
    auto main = std::make_shared<MainSide>();
    ApplicationSwitcherTap::Outputs outputs;
    outputs.isSessionOpen = [main] { return main->sessionOpen; };
    outputs.onInput = [main](const Action &action) {
        main->actions.push_back(action);
        if (action.kind() == Action::Kind::tab)
            main->sessionOpen = true;
        else if (action.kind() != Action::Kind::letter)
            main->sessionOpen = false;
        return true;
    };
    const auto tap = ApplicationSwitcherTap::create(desktop, std::move(outputs));
    auto result = std::make_shared<Result>();
    auto done = std::make_shared<std::binary_semaphore>(0);
    std::thread([&desktop, worker = tap, result, done] {
        result->consumed = feed(desktop, *worker);
        done->release();
    }).detach();

    // The main thread is blocked from here on, so every action the switcher hands it stays queued.
    const bool signalled = done->try_acquire_for(busyLimit);
    if (!signalled || result->consumed != expectedConsumed || !main->actions.empty())
        fail("主线程忙碌时未拦截完整输入：consumed=" +
             listing(signalled ? result->consumed : std::vector<bool>{}) +
             ", actions=" + listing(main->actions));
    // Queued behind the deliveries made while the main thread was blocked.
    // The tap is held until the verdict, so no delivery is dropped as stale before it.
    Platform::RunLoop::performOnMain([main, tap] { judgeDeliveries(*main); });
}

std::string ApplicationSwitcherInputVerification::listing(const std::vector<bool> &consumed) {
    std::string text = "[";
    for (std::size_t i = 0; i < consumed.size(); ++i)
        text += std::string(i ? ", " : "") + (consumed[i] ? "true" : "false");
    return text + "]";
}

std::string ApplicationSwitcherInputVerification::listing(const std::vector<Action> &actions) {
    std::string text = "[";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const auto &action = actions[i];
        text += i ? ", " : "";
        switch (action.kind()) {
        case Action::Kind::tab:
            text += action.backwards() ? "tab(backwards)" : "tab";
            break;
        case Action::Kind::letter:
            text += "letter(" + action.letterText() + ")";
            break;
        case Action::Kind::cancel:
            text += "cancel";
            break;
        case Action::Kind::release:
            text += "release";
            break;
        }
    }
    return text + "]";
}

} // namespace Tavrin
