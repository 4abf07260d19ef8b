/*
 * Presents a native updater through the interface of the settings page. Each getter and command
 * goes straight to the updater and nothing is cached, so a read gives the state of that moment.
 * The constructor, defined in the .cpp, ties the updater's change signals to this object's own,
 * which tell listeners when to read again.
 */
#pragma once

#include "Ruskell/Runtime/NativeUpdater.h"
#include "Tavrin/Settings/General/SoftwareUpdates.h"

namespace Tavrin {

// The running updater as the settings page drives it. The updater outlives this.
class UpdaterSoftwareUpdates final : public SoftwareUpdates {
    Q_OBJECT

public:
    explicit UpdaterSoftwareUpdates(Ruskell::NativeUpdater &updater, QObject *parent = nullptr);

    std::string statusText() const override { return updater_.statusText(); }
    std::string actionTitle() const override { return updater_.actionTitle(); }
    bool actionDisabled() const override { return updater_.actionDisabled(); }
    void performPrimaryAction() override { updater_.performPrimaryAction(); }
    bool automaticallyChecksForUpdates() const override { return updater_.automaticallyChecksForUpdates(); }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        updater_.setAutomaticallyChecksForUpdates(enabled);
    }
    std::optional<std::vector<std::string>> preferredLanguages() const override {
        // Returned by value, so a list already handed out does not follow later changes of the
        // updater's field.
        return updater_.preferredLanguages;
    }
    std::optional<std::string> changelogURL(std::string_view language) const override {
        return updater_.configuration().changelogURL(language);
    }

private:
    Ruskell::NativeUpdater &updater_;
};

} // namespace Tavrin
