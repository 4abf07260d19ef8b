#pragma once

#include "LunketCore/AppScope.h"
#include "LunketCore/Configuration.h"
#include "LunketCore/ConfigurationFile.h"
#include "LunketCore/InputPreferences.h"
#include "LunketCore/MappingRule.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Scopes/ScopedRuleListModel.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin {

// The observable model of keyboard remapping: the keyboard configuration the settings pages edit,
// the rules in force (with the built-in arrow layer) pushed into the keyboard tap's engine, the
// Accessibility permission and a 2 s health timer that keeps the tap installed. Every edit goes
// through one validated `commit` (`ScopedRuleListModel`).
//
// Threading: main thread only. `updateKeyboard` takes the tap's engine lock, after cancelling a
// pending decision, so the tap's two locks are never held together.
class AppModel : public ScopedRuleListModel<AppModel, LunketCore::Configuration, LunketCore::MappingRule> {
    Q_OBJECT

public:
    static constexpr int healthPeriodMs = 2000;
    static constexpr int healthToleranceMs = 200;
    // A commit refused after the keyboard file failed to load: this, the file's path and "。".
    static constexpr const char *loadFailedCommitPrefix =
        "配置读取失败，为保护原文件，暂不保存更改。请先备份并修复 ";

    // What the model tells its owner, given at construction; any may be empty.
    struct Outputs : ScopedRuleListModel::Outputs {
        std::function<void(bool trusted)> onPermissionChange;
    };

    // `launch` names the keyboard file (`--config <path>`) or an isolated run, whose private folder
    // `isolatedFolder` holds it. The tap's `onStatus` is the model's own: the one in `tapOutputs`
    // is not used.
    AppModel(Platform::Desktop &desktop, const LaunchOptions &launch, Outputs outputs = {},
             KeyboardTap::Outputs tapOutputs = {}, KeyboardTap::Options tapOptions = {},
             QObject *parent = nullptr, const std::filesystem::path &isolatedFolder = {});
    ~AppModel() override;

    bool trusted() const { return trusted_; }
    bool permissionVisited() const { return permissionVisited_; }
    KeyboardTap &keyboard() { return *keyboard_; }
    // For the engines that keep the tap as long as they live (the switcher's fallback).
    std::shared_ptr<KeyboardTap> sharedKeyboard() const { return keyboard_; }
    const LunketCore::ConfigurationFile &file() const { return file_; }
    const LunketCore::InputPreferences &inputPreferences() const { return inputPreferences_; }
    // Updates the engine only when the preferences differ: every update cancels a pending double press.
    void setInputPreferences(LunketCore::InputPreferences preferences);
    using ScopedRuleListModel::applyConfiguration;
    // A configuration document's keyboard section with the preferences it brings, put in force
    // with one update of the engine.
    void applyConfiguration(LunketCore::Configuration configuration,
                            LunketCore::InputPreferences preferences);

    void refreshPermission();
    void openPermissions();
    void stop();

    void toggle(const LunketCore::MappingRule &rule);
    void deleteRule(const LunketCore::MappingRule &rule);
    void toggleAll();
    void removeCurrentApp();
    void newRule();

    // Where keyboard.json is read, decided from the command line; throws `std::invalid_argument`
    // for an isolated run without the run's folder.
    static std::filesystem::path keyboardFile(Platform::Paths &paths, const LaunchOptions &launch,
                                              const std::filesystem::path &isolatedFolder);

signals:
    void configurationChanged();
    void selectedScopeChanged();
    void searchChanged();
    void errorChanged();
    void readingChanged();
    void listeningChanged();
    void trustedChanged();
    void editingChanged();

private:
    // The tap's outputs with the model's own `onStatus`.
    KeyboardTap::Outputs withStatus(KeyboardTap::Outputs outputs);
    std::optional<LunketCore::Configuration> readFile();
    void updateKeyboard();
    void startHealthTimer();

    std::string scopeOf(const LunketCore::MappingRule &rule) const override;
    std::string searchText(const LunketCore::MappingRule &rule) const override;
    void write(const LunketCore::Configuration &configuration) const override;
    void engage() override { updateKeyboard(); }

    std::function<void(bool trusted)> permissionChanged_;
    bool trusted_ = false;
    bool permissionVisited_ = false;
    std::shared_ptr<KeyboardTap> keyboard_;
    LunketCore::ConfigurationFile file_;
    LunketCore::InputPreferences inputPreferences_;
    QTimer *listeningHealthTimer_ = nullptr;
};

} // namespace Tavrin
