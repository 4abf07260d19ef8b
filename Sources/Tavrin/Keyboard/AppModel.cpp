#include "Tavrin/Keyboard/AppModel.h"

#include "Base/Text.h"
#include "Base/Uuid.h"
#include "LunketCore/DirectionLayer.h"
#include "LunketCore/TerminalPresets.h"
#include "Platform/Trust.h"
#include "Platform/WholeSecondTicks.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace Tavrin {

namespace {

using LunketCore::Configuration;
using LunketCore::MappingRule;

constexpr const char *readFailedPrefix = "读取配置失败，原文件已保留：";
constexpr const char *saveFailedPrefix = "保存失败：";

bool sameSourceKey(const MappingRule &a, const MappingRule &b) {
    return a.source.keyCode() == b.source.keyCode() &&
           (a.source.modifiers() & LunketCore::Shortcut::modifierMask) ==
               (b.source.modifiers() & LunketCore::Shortcut::modifierMask);
}

} // namespace

// An isolated run's file lives in the run's own private folder, which goes with the run: a folder
// of its own in the user's home would stay behind after every run.
std::filesystem::path AppModel::keyboardFile(Platform::Paths &paths, const LaunchOptions &launch,
                                             const std::filesystem::path &isolatedFolder) {
    if (const auto file = launch.value(LaunchOptions::keyboardFile))
        return *file;
    if (launch.has(LaunchOptions::isolated)) {
        if (isolatedFolder.empty())
            throw std::invalid_argument("an isolated keyboard model needs the run's private folder");
        return isolatedFolder / "keyboard.json";
    }
    return paths.applicationSupport() / "Tavrin" / "keyboard.json";
}

AppModel::AppModel(Platform::Desktop &desktop, const LaunchOptions &launch, Outputs outputs,
                   KeyboardTap::Outputs tapOutputs, KeyboardTap::Options tapOptions, QObject *parent,
                   const std::filesystem::path &isolatedFolder)
    : ScopedRuleListModel(desktop, keyboardFile(desktop.paths(), launch, isolatedFolder), Configuration(),
                          saveFailedPrefix, outputs, parent),
      keyboard_(KeyboardTap::create(desktop, withStatus(std::move(tapOutputs)), std::move(tapOptions))),
      file_(filePath()) {
    load(readFailedPrefix, [this] { return readFile(); });
    updateKeyboard();
    // The first look is where the trust starts, not a change: the owner reads it from `trusted`.
    refreshPermission();
    permissionChanged_ = std::move(outputs.onPermissionChange);
    startHealthTimer();
}

// Called before the model is whole: the hook keeps only a guarded pointer to it.
KeyboardTap::Outputs AppModel::withStatus(KeyboardTap::Outputs outputs) {
    outputs.onStatus = [model = QPointer<AppModel>(this)](bool listening) {
        if (model)
            model->setListening(listening);
    };
    return outputs;
}

// The tap's `onStatus` holds the model weakly: a tap kept by another owner may outlive it.
AppModel::~AppModel() {
    keyboard_->stop();
}

// ---- loading and applying ----

// The presets are upgraded in the file itself; a failed write-back is a failed load like a failed read.
std::optional<Configuration> AppModel::readFile() {
    const auto stored = file_.read();
    auto upgraded = stored;
    LunketCore::TerminalPresets::install(upgraded);
    if (upgraded != stored)
        file_.write(upgraded);
    return upgraded;
}

void AppModel::write(const Configuration &configuration) const {
    file_.write(configuration);
}

void AppModel::updateKeyboard() {
    std::vector<MappingRule> rules;
    if (configuration().enabled)
        rules = configuration().rules;
    const bool on = inputPreferences_.enabled && inputPreferences_.keyboardEnabled && !loadFailed();
    if (inputPreferences_.arrows) {
        const auto own = rules.size();
        for (auto &direction : LunketCore::DirectionLayer::rules()) {
            const bool shadowed = std::any_of(rules.begin(), rules.begin() + own, [&](const MappingRule &r) {
                return !r.bundleID && sameSourceKey(r, direction);
            });
            if (!shadowed)
                rules.push_back(std::move(direction));
        }
    }
    keyboard_->setRules(std::move(rules), on);
}

// ---- permission and health ----

void AppModel::refreshPermission() {
    const bool trust = desktop_.trust().isProcessTrusted();
    const bool changed = trust != trusted_;
    if (changed) {
        trusted_ = trust;
        emit trustedChanged();
    }
    if (trust)
        keyboard_->start();
    else
        keyboard_->stop();
    setListening(keyboard_->isListening());
    if (changed && permissionChanged_)
        permissionChanged_(trust);
}

void AppModel::openPermissions() {
    permissionVisited_ = true;
    desktop_.trust().isProcessTrustedWithPrompt(true);
    desktop_.workspace().openURL(Platform::accessibilitySettingsURL);
    startHealthTimer();
}

void AppModel::startHealthTimer() {
    if (listeningHealthTimer_)
        return;
    // A child of the model: it ends with the model and never calls a model that is gone.
    listeningHealthTimer_ = new QTimer(this);
    // On whole seconds, where background recovery ticks too: the two share their wake-ups.
    Platform::startOnWholeSeconds(*listeningHealthTimer_, std::chrono::milliseconds(healthPeriodMs));
    connect(listeningHealthTimer_, &QTimer::timeout, this, &AppModel::refreshPermission);
}

void AppModel::stop() {
    delete listeningHealthTimer_;
    listeningHealthTimer_ = nullptr;
    keyboard_->stop();
}

// ---- editing ----

void AppModel::toggle(const MappingRule &rule) {
    commit([&](Configuration &c) {
        if (auto it =
                std::find_if(c.rules.begin(), c.rules.end(), [&](const auto &r) { return r.id == rule.id; });
            it != c.rules.end())
            it->enabled = !it->enabled;
    });
}

void AppModel::deleteRule(const MappingRule &rule) {
    commit([&](Configuration &c) { std::erase_if(c.rules, [&](const auto &r) { return r.id == rule.id; }); });
}

void AppModel::toggleAll() {
    commit([](Configuration &c) { c.enabled = !c.enabled; });
}

void AppModel::removeCurrentApp() {
    if (selectedScope() == allApplications)
        return;
    const std::string scope = selectedScope();
    const bool removed = commit([&](Configuration &c) {
        std::erase_if(c.apps, [&](const auto &app) { return app.id == scope; });
        std::erase_if(c.rules, [&](const auto &r) { return r.bundleID == scope; });
    });
    if (removed)
        setSelectedScope(allApplications);
}

void AppModel::newRule() {
    std::optional<std::string> scope;
    if (selectedScope() != allApplications)
        scope = selectedScope();
    setEditing(MappingRule(Base::Uuid::random(), "", scope, {}, {}, true, std::nullopt));
}

std::string AppModel::scopeOf(const MappingRule &rule) const {
    return rule.bundleID.value_or(allApplications);
}

std::string AppModel::searchText(const MappingRule &rule) const {
    return rule.name + " " + rule.triggerSummary() + " " + rule.actionSummary() + " " +
           rule.note.value_or("");
}

// ---- published values ----

void AppModel::setInputPreferences(LunketCore::InputPreferences preferences) {
    if (preferences == inputPreferences_)
        return;
    inputPreferences_ = preferences;
    updateKeyboard();
}

void AppModel::applyConfiguration(Configuration configuration, LunketCore::InputPreferences preferences) {
    inputPreferences_ = preferences;
    applyConfiguration(std::move(configuration));
}

} // namespace Tavrin
