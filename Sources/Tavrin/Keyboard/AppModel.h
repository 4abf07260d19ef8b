#pragma once

#include "LunketCore/AppScope.h"
#include "LunketCore/Configuration.h"
#include "LunketCore/ConfigurationFile.h"
#include "LunketCore/InputPreferences.h"
#include "LunketCore/MappingRule.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// The observable model of keyboard remapping: the keyboard configuration the settings pages edit,
// the rules in force (with the built-in arrow layer) pushed into the keyboard tap's engine, the
// Accessibility permission and a 2 s health timer that keeps the tap installed. Every edit goes
// through one validated `commit`.
//
// Threading: main thread only. `updateKeyboard` takes the tap's engine lock, after cancelling a
// pending decision, so the tap's two locks are never held together.
class AppModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char *allApplications = "*";
    static constexpr const char *allApplicationsName = "所有应用";
    static constexpr const char *accessibilitySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    static constexpr int healthPeriodMs = 2000;
    static constexpr int healthToleranceMs = 200;

    // `arguments` are the process's own (`--config <path>`, `--verify`).
    AppModel(Platform::Desktop &desktop, const std::vector<std::string> &arguments,
             KeyboardTap::Options tapOptions = {}, QObject *parent = nullptr);
    ~AppModel() override;

    const LunketCore::Configuration &configuration() const { return configuration_; }
    const std::string &selectedScope() const { return selectedScope_; }
    void setSelectedScope(std::string scope);
    const std::string &search() const { return search_; }
    void setSearch(std::string search);
    const std::optional<std::string> &error() const { return error_; }
    bool listening() const { return listening_; }
    bool trusted() const { return trusted_; }
    bool permissionVisited() const { return permissionVisited_; }
    const std::optional<LunketCore::MappingRule> &editing() const { return editing_; }
    void setEditing(std::optional<LunketCore::MappingRule> rule);
    KeyboardTap &keyboard() { return *keyboard_; }
    // For the engines that keep the tap as long as they live (the switcher's fallback).
    std::shared_ptr<KeyboardTap> sharedKeyboard() const { return keyboard_; }
    const LunketCore::ConfigurationFile &file() const { return file_; }
    const LunketCore::InputPreferences &inputPreferences() const { return inputPreferences_; }
    void setInputPreferences(LunketCore::InputPreferences preferences);
    bool loadFailed() const { return loadFailed_; }

    // Saves the configuration elsewhere (the configuration document); its answer is the commit's.
    std::function<bool()> onConfigurationChange;
    std::function<void(bool trusted)> onPermissionChange;

    void refreshPermission();
    void openPermissions();
    void stop();
    bool commit(const std::function<void(LunketCore::Configuration &)> &change);
    void applyConfiguration(LunketCore::Configuration configuration);

    void toggle(const LunketCore::MappingRule &rule);
    bool save(const LunketCore::MappingRule &rule);
    void deleteRule(const LunketCore::MappingRule &rule);
    void toggleAll();
    // A bundle chosen in a panel or dropped on a scope list, as a file URL; anything but a usable
    // application bundle sets the invalid-application error.
    void addApplication(std::string_view url);
    void removeCurrentApp();
    void newRule();

    std::string scopeName() const;
    std::vector<LunketCore::MappingRule> rules() const;

    // Where keyboard.json is read, decided from the arguments.
    static std::filesystem::path keyboardFile(Platform::Paths &paths,
                                              const std::vector<std::string> &arguments, pid_t pid);

signals:
    void configurationChanged();
    void selectedScopeChanged();
    void searchChanged();
    void errorChanged();
    void listeningChanged();
    void trustedChanged();
    void permissionVisitedChanged();
    void editingChanged();

private:
    void load();
    void updateKeyboard();
    void startHealthTimer();
    void setError(std::optional<std::string> error);
    void setListening(bool listening);
    void publish(LunketCore::Configuration configuration);

    Platform::Desktop &desktop_;
    LunketCore::Configuration configuration_;
    std::string selectedScope_ = allApplications;
    std::string search_;
    std::optional<std::string> error_;
    bool listening_ = false;
    bool trusted_ = false;
    bool permissionVisited_ = false;
    std::optional<LunketCore::MappingRule> editing_;
    std::shared_ptr<KeyboardTap> keyboard_;
    LunketCore::ConfigurationFile file_;
    LunketCore::InputPreferences inputPreferences_;
    QTimer *listeningHealthTimer_ = nullptr;
    bool loadFailed_ = false;
};

} // namespace Tavrin
