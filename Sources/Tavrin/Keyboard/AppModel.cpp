#include "Tavrin/Keyboard/AppModel.h"

#include "Base/Text.h"
#include "Base/Uuid.h"
#include "LunketCore/DirectionLayer.h"
#include "LunketCore/TerminalPresets.h"
#include "Platform/WholeSecondTicks.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"

#include <QPointer>

#include <algorithm>
#include <unistd.h>

namespace Tavrin {

namespace {

using LunketCore::Configuration;
using LunketCore::MappingRule;

constexpr const char *readFailedPrefix = "读取配置失败，原文件已保留：";
constexpr const char *saveFailedPrefix = "保存失败：";
constexpr const char *invalidApplication = "请选择或拖入有效的 .app 应用。";

bool sameSourceKey(const MappingRule &a, const MappingRule &b) {
    return a.source.keyCode() == b.source.keyCode() &&
           (a.source.modifiers() & LunketCore::Shortcut::modifierMask) ==
               (b.source.modifiers() & LunketCore::Shortcut::modifierMask);
}

} // namespace

std::filesystem::path AppModel::keyboardFile(Platform::Paths &paths,
                                             const std::vector<std::string> &arguments, pid_t pid) {
    const auto config = std::find(arguments.begin(), arguments.end(), "--config");
    if (config != arguments.end() && std::next(config) != arguments.end())
        return *std::next(config);
    if (std::find(arguments.begin(), arguments.end(), "--verify") != arguments.end())
        return paths.applicationSupport() / ("Tavrin-verification-" + std::to_string(pid)) / "keyboard.json";
    return paths.applicationSupport() / "Tavrin" / "keyboard.json";
}

AppModel::AppModel(Platform::Desktop &desktop, const std::vector<std::string> &arguments,
                   KeyboardTap::Options tapOptions, QObject *parent)
    : QObject(parent), desktop_(desktop), keyboard_(KeyboardTap::create(desktop, std::move(tapOptions))),
      file_(keyboardFile(desktop.paths(), arguments, ::getpid())) {
    load();
    QPointer<AppModel> model(this);
    keyboard_->onStatus = [model](bool listening) {
        if (model)
            model->setListening(listening);
    };
    updateKeyboard();
    refreshPermission();
    startHealthTimer();
}

AppModel::~AppModel() {
    keyboard_->onStatus = nullptr;
    keyboard_->stop();
}

// ---- loading and applying ----

void AppModel::load() {
    try {
        const auto read = file_.read();
        auto upgraded = read;
        LunketCore::TerminalPresets::install(upgraded);
        if (upgraded != read)
            file_.write(upgraded);
        configuration_ = std::move(upgraded);
    } catch (const std::exception &error) {
        error_ = readFailedPrefix + std::string(error.what());
        loadFailed_ = true;
    }
}

void AppModel::updateKeyboard() {
    std::vector<MappingRule> rules;
    if (configuration_.enabled)
        rules = configuration_.rules;
    const bool on = inputPreferences_.enabled && inputPreferences_.keyboardEnabled && !loadFailed_;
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

void AppModel::publish(Configuration configuration) {
    configuration_ = std::move(configuration);
    emit configurationChanged();
}

void AppModel::applyConfiguration(Configuration configuration) {
    publish(std::move(configuration));
    loadFailed_ = false;
    setError(std::nullopt);
    const bool scopeKnown =
        std::any_of(configuration_.apps.begin(), configuration_.apps.end(),
                    [&](const LunketCore::AppScope &app) { return app.id == selectedScope_; });
    if (selectedScope_ != allApplications && !scopeKnown)
        setSelectedScope(allApplications);
    updateKeyboard();
}

bool AppModel::commit(const std::function<void(Configuration &)> &change) {
    if (loadFailed_) {
        setError("配置读取失败，为保护原文件，暂不保存更改。请先备份并修复 " + file_.url.string() + "。");
        return false;
    }
    auto copy = configuration_;
    change(copy);
    try {
        copy.validate();
        if (!onConfigurationChange)
            file_.write(copy);
    } catch (const std::exception &error) {
        setError(saveFailedPrefix + std::string(error.what()));
        return false;
    }
    publish(std::move(copy));
    updateKeyboard();
    return onConfigurationChange ? onConfigurationChange() : true;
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
    if (changed && onPermissionChange)
        onPermissionChange(trust);
}

void AppModel::openPermissions() {
    if (!permissionVisited_) {
        permissionVisited_ = true;
        emit permissionVisitedChanged();
    }
    desktop_.trust().isProcessTrustedWithPrompt(true);
    desktop_.workspace().openURL(accessibilitySettingsURL);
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

bool AppModel::save(const MappingRule &rule) {
    return commit([&](Configuration &c) {
        auto it =
            std::find_if(c.rules.begin(), c.rules.end(), [&](const auto &r) { return r.id == rule.id; });
        if (it != c.rules.end())
            *it = rule;
        else
            c.rules.push_back(rule);
    });
}

void AppModel::deleteRule(const MappingRule &rule) {
    commit([&](Configuration &c) { std::erase_if(c.rules, [&](const auto &r) { return r.id == rule.id; }); });
}

void AppModel::toggleAll() {
    commit([](Configuration &c) { c.enabled = !c.enabled; });
}

void AppModel::addApplication(std::string_view url) {
    const auto scope = ApplicationScopeSource::application(desktop_, url);
    if (!scope) {
        setError(invalidApplication);
        return;
    }
    const bool known = std::any_of(configuration_.apps.begin(), configuration_.apps.end(),
                                   [&](const auto &app) { return app.id == scope->id; });
    if (!known && !commit([&](Configuration &c) { c.apps.push_back(*scope); }))
        return;
    setSelectedScope(scope->id);
    setSearch({});
}

void AppModel::removeCurrentApp() {
    if (selectedScope_ == allApplications)
        return;
    const std::string scope = selectedScope_;
    const bool removed = commit([&](Configuration &c) {
        std::erase_if(c.apps, [&](const auto &app) { return app.id == scope; });
        std::erase_if(c.rules, [&](const auto &r) { return r.bundleID == scope; });
    });
    if (removed)
        setSelectedScope(allApplications);
}

void AppModel::newRule() {
    std::optional<std::string> scope;
    if (selectedScope_ != allApplications)
        scope = selectedScope_;
    setEditing(MappingRule(Base::Uuid::random(), "", scope, {}, {}, true, std::nullopt));
}

std::string AppModel::scopeName() const {
    for (const auto &app : configuration_.apps)
        if (app.id == selectedScope_)
            return app.name;
    return allApplicationsName;
}

std::vector<MappingRule> AppModel::rules() const {
    std::vector<MappingRule> out;
    for (const auto &rule : configuration_.rules) {
        if (rule.bundleID.value_or(allApplications) != selectedScope_)
            continue;
        const std::string text = rule.name + " " + rule.triggerSummary() + " " + rule.actionSummary() + " " +
                                 rule.note.value_or("");
        if (search_.empty() || Base::Text::containsCaseInsensitive(text, search_))
            out.push_back(rule);
    }
    return out;
}

// ---- published values ----

void AppModel::setSelectedScope(std::string scope) {
    if (scope == selectedScope_)
        return;
    selectedScope_ = std::move(scope);
    emit selectedScopeChanged();
}

void AppModel::setSearch(std::string search) {
    if (search == search_)
        return;
    search_ = std::move(search);
    emit searchChanged();
}

void AppModel::setEditing(std::optional<MappingRule> rule) {
    editing_ = std::move(rule);
    emit editingChanged();
}

void AppModel::setInputPreferences(LunketCore::InputPreferences preferences) {
    inputPreferences_ = preferences;
    updateKeyboard();
}

void AppModel::setError(std::optional<std::string> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

void AppModel::setListening(bool listening) {
    if (listening == listening_)
        return;
    listening_ = listening;
    emit listeningChanged();
}

} // namespace Tavrin
