#pragma once

#include "Base/Uuid.h"
#include "Domvel/Scope.h"
#include "Platform/Desktop.h"
#include "Platform/Logger.h"
#include "Quenlar/TrackpadConfiguration.h"
#include "Tavrin/Scopes/ScopeReading.h"
#include "Tavrin/Trackpad/LegacyTrackpadFile.h"
#include "Tavrin/Trackpad/TrackpadDispatch.h"
#include "Trelkit/Mapping.h"
#include "Trelkit/Touch.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Tavrin {

// The trackpad pages' model: the mappings and settings they edit, the page and scope shown, and
// the error line. Every change of what runs is handed to the run time (`TrackpadDispatch`, the
// input coordinator's); the store relays what the run time publishes (devices, trust, contacts,
// the last gesture and its outcome) and its two buttons, so a page sees one model.
//
// Settings: loaded from the older "settings.json" at creation (migrated once) and written back
// once; afterwards every change goes through the owner's `onConfigurationChange` (the
// configuration document) when one was given.
//
// Threading: main thread only.
class Store : public QObject {
    Q_OBJECT

public:
    static constexpr const char *mappingsPage = "映射";
    static constexpr const char *recognitionPage = "识别";
    static constexpr const char *settingsPage = "设置";
    static constexpr const char *allApplications = Domvel::globalScope;
    static constexpr const char *loadFailureText = "设置读取失败，已暂停手势。原文件未覆盖。";
    static constexpr const char *saveFailureText = "保存设置失败：";

    // What the store tells its owner, given at construction; may be empty.
    struct Outputs {
        // Saves the configuration document (the input coordinator's); its answer is the save's.
        std::function<bool()> onConfigurationChange;
    };

    // `dispatch` runs what this store holds and outlives it; an `isolated` run (the launch's
    // "--verify") keeps its settings in a folder of its own.
    Store(Platform::Desktop &desktop, TrackpadDispatch &dispatch, bool isolated, Outputs outputs = {},
          QObject *parent = nullptr);
    // The same with the settings in `folder` (an isolated run's own, prepared by its owner).
    Store(Platform::Desktop &desktop, TrackpadDispatch &dispatch, bool isolated, std::filesystem::path folder,
          Outputs outputs = {}, QObject *parent = nullptr);

    // ---- settings ----
    const std::vector<Trelkit::Mapping> &mappings() const { return mappings_; }
    // Saves; the answer is the save's.
    bool setMappings(std::vector<Trelkit::Mapping> mappings);
    const std::vector<Quenlar::TrackpadScope> &apps() const { return apps_; }
    bool setApps(std::vector<Quenlar::TrackpadScope> apps);
    bool enabled() const { return enabled_; }
    // Puts the switch in force (the run time's engines made afresh), then saves.
    bool setEnabled(bool enabled);
    double threshold() const { return threshold_; }
    bool setThreshold(double threshold);

    // ---- page state ----
    const std::string &selected() const { return selected_; }
    void setSelected(std::string selected);
    const std::string &page() const { return page_; }
    // The recognition page previews gestures; leaving it empties `touches`.
    void setPage(std::string page);
    const std::optional<std::string> &error() const { return error_; }
    // The settings file could not be loaded: nothing is saved until a configuration is adopted.
    bool loadFailed() const { return loadFailed_; }
    bool verification() const { return verification_; }
    const LegacyTrackpadFile &file() const { return file_; }

    // ---- the run time's, relayed ----
    // The run time this store hands what it holds (the input coordinator's).
    TrackpadDispatch &dispatch() const { return dispatch_; }
    const std::vector<Trelkit::Touch> &touches() const { return dispatch_.touches(); }
    const std::string &lastGesture() const { return dispatch_.lastGesture(); }
    const std::string &feedback() const { return dispatch_.feedback(); }
    bool trusted() const { return dispatch_.trusted(); }
    // Devices started by the bridge; -1 while the multitouch framework is unavailable.
    int devices() const { return dispatch_.devices(); }
    // Asks for Accessibility trust and opens its settings pane.
    void permission() { dispatch_.permission(); }
    // Connects the bridge again now and restarts the series of timed retries.
    void reconnect() { dispatch_.reconnect(); }

    // ---- editing ----
    // Inserts or replaces one mapping; false when refused or when the save failed.
    bool upsert(const Trelkit::Mapping &mapping);
    // Switching one on switches off the others with the same trigger.
    void setEnabled(const Base::Uuid &id, bool enabled);
    // Bundles chosen in a panel or dropped on a scope list, as file URLs, added in their order once
    // they are read (`ScopeReading`); anything but a usable application bundle sets the
    // invalid-application error. The last one is selected.
    void addApplications(std::vector<std::string> urls);
    void addApplication(std::string_view url) { addApplications({std::string(url)}); }
    // The bundle an add waits for, by its shown name; none when no add waits.
    std::optional<std::string> reading() const { return reading_.waiting(); }
    // Adopts a validated trackpad section and puts it in force in one update; saves nothing.
    void applyConfiguration(const Quenlar::TrackpadConfiguration &configuration);
    Quenlar::TrackpadConfiguration portableConfiguration() const;

    // Where the settings live: an isolated run's folder is named after its process.
    static std::filesystem::path dataFolder(Platform::Paths &paths, bool isolated, pid_t pid);

signals:
    void mappingsChanged();
    void appsChanged();
    void enabledChanged();
    void thresholdChanged();
    void selectedChanged();
    void pageChanged();
    void errorChanged();
    void readingChanged();
    void touchesChanged();
    void lastGestureChanged();
    void feedbackChanged();
    void trustedChanged();
    void devicesChanged();

private:
    void load();
    bool save();
    bool writeFile();
    void setError(std::optional<std::string> error);
    void addScopes(const ScopeReading::Scopes &scopes);
    // Hands the mappings, switch and threshold to the run time in one update.
    void engage();

    Platform::Desktop &desktop_;
    const Outputs outputs_;
    TrackpadDispatch &dispatch_;
    Platform::Logger log_;

    std::vector<Trelkit::Mapping> mappings_;
    std::vector<Quenlar::TrackpadScope> apps_;
    bool enabled_ = false;
    double threshold_ = Quenlar::TrackpadConfiguration::defaultThreshold;
    std::string selected_ = allApplications;
    std::string page_ = mappingsPage;
    std::optional<std::string> error_;
    bool loadFailed_ = false;

    LegacyTrackpadFile file_;
    bool verification_ = false;
    ScopeReading reading_;
};

} // namespace Tavrin
