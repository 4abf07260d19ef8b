/*
 * Checks that a synthetic key press launches, activates, hides and restores the fixture
 * application, then opens a document with it. The order matters: the launch stores the application
 * it found in the run, and the switching step reads its process id and bundle identifier from
 * there. A press returns after a successful report, and the workspace is then asked whether the
 * application's state agrees. A failure throws, so the steps after it do not run.
 */
#include "Tavrin/Verification/Actions/ActionApplicationCases.h"

#include "Base/Files.h"
#include "Base/OutputFolder.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/BuildIdentifiers.h"
#include "Tavrin/Verification/VerificationHarness.h"

namespace Tavrin {

namespace {

using Domvel::Action;

// A long press holds the key through four auto-repeats.
constexpr int longPress = 4;
// Zero counts the repeats, not the presses: the key still goes down and up once.
constexpr int singlePress = 0;

// Looked up anew by process id, so a fixture that quit and started again under another id is not
// taken for the first one. The run's fixture must already be set.
Platform::ApplicationRef running(ActionCheckRun &run) {
    return run.desktop().workspace().runningApplication(run.fixture()->pid);
}

} // namespace

QCoro::Task<> ActionApplicationCases::run(ActionCheckRun &run) {
    co_await launch(run);
    co_await switchHideAndRestore(run);
    co_await openDocument(run);
}

QCoro::Task<> ActionApplicationCases::launch(ActionCheckRun &run) {
    const std::string identifier(BuildIdentifiers::actionFixture);
    // Must come before the trigger, because the fixture reads its folder when it starts.
    run.files().tellFolder(run.desktop().preferences(), identifier);
    co_await run.trigger(Action::openApplication, run.fixturePath().string(), identifier, false, longPress);
    const auto found = run.desktop().workspace().runningApplications(identifier);
    if (found.empty() || !found.front()->isActive())
        throw ActionFailure("快捷键未启动测试应用并切到前台");
    run.setFixture(TargetApplication::of(*found.front()));
    run.pass("快捷键启动应用，长按仅执行一次");
}

QCoro::Task<> ActionApplicationCases::switchHideAndRestore(ActionCheckRun &run) {
    const std::string path = run.fixturePath().string();
    const auto identifier = run.fixture()->bundleIdentifier;
    co_await run.trigger(Action::openApplication, path, identifier, false, singlePress);
    const auto again = running(run);
    // Being active is not enough: exactly one process may carry the identifier, which rules out a
    // second launch.
    if (!again || !again->isActive() ||
        run.desktop().workspace().runningApplications(identifier.value_or("")).size() != 1)
        throw ActionFailure("应用重复启动或未激活");

    // Now with hiding on. The fixture is in front, as just checked, so this press must hide it,
    // and the held key must leave it hidden.
    co_await run.trigger(Action::openApplication, path, identifier, true, longPress);
    const auto hidden = running(run);
    if (!hidden || !hidden->isHidden())
        throw ActionFailure("再次按下隐藏未生效");
    // The launcher takes the front first, so that the next press has to bring the fixture back
    // from behind another window.
    run.bringLauncherForward();
    co_await VerificationHarness::pause(0.2);

    co_await run.trigger(Action::openApplication, path, identifier, false, singlePress);
    const auto back = running(run);
    if (!back || !back->isActive() || back->isHidden())
        throw ActionFailure("隐藏应用未恢复前台");
    run.pass("应用切换、再次隐藏和恢复，未重复创建进程");
}

// Nothing is judged here beyond the trigger's own report, and no pass is recorded.
QCoro::Task<> ActionApplicationCases::openDocument(ActionCheckRun &run) {
    const auto document = run.folder() / documentName;
    Base::Files::writeAtomically(document, documentText);
    // The system opens it in the fixture by the name the folder was given.
    co_await run.trigger(Action::openResource, Base::OutputFolder::givenText(document.string()));
}

} // namespace Tavrin
