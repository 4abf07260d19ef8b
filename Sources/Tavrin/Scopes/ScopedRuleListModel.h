#pragma once

#include "Base/Files.h"
#include "Base/Text.h"
#include "Domvel/Scope.h"
#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Scopes/ScopeReading.h"

#include <QObject>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {
class Desktop;
}

namespace Tavrin {

// A configuration of rules and application scopes that settings pages edit, kept in force in a tap.
// Every edit goes through one `commit`: the change is made on a copy, the copy is validated and
// saved (by the configuration document's hook, or without one to the model's own file), and only
// then published and handed to the tap. `Configuration` has `rules`, `apps` (each with `id` and
// `name`) and `validate()`, which throws the message the page shows; `Rule` has `id`. Each model
// says how a rule names its scope, what the search reads, how its file is written and how its tap
// takes the configuration.
//
// `Model` is the class that derives from this one; it declares the signals (`configurationChanged`,
// `selectedScopeChanged`, `searchChanged`, `editingChanged`, `errorChanged`, `listeningChanged`,
// `readingChanged`),
// because a template cannot carry signals and the pages connect to them by the model's own name.
//
// Threading: main thread only.
template <class Model, class Configuration, class Rule> class ScopedRuleListModel : public QObject {
public:
    static constexpr const char *allApplications = Domvel::globalScope;
    static constexpr const char *allApplicationsName = "所有应用";
    static constexpr const char *invalidApplication = ApplicationScopeSource::invalidApplicationText;

    // What the model tells its owner, given at construction; may be empty. A model that tells
    // more derives its own `Outputs` from this one.
    struct Outputs {
        // Saves the configuration elsewhere (the configuration document); its answer is the
        // commit's. Without it, commits write the model's own file.
        std::function<bool()> onConfigurationChange;
    };

    const Configuration &configuration() const { return configuration_; }
    const std::string &selectedScope() const { return selectedScope_; }
    void setSelectedScope(std::string scope) {
        publishValue(selectedScope_, std::move(scope), &Model::selectedScopeChanged);
    }
    const std::string &search() const { return search_; }
    void setSearch(std::string search) { publishValue(search_, std::move(search), &Model::searchChanged); }
    const std::optional<Rule> &editing() const { return editing_; }
    void setEditing(std::optional<Rule> rule) {
        editing_ = std::move(rule);
        emit model().editingChanged();
    }
    const std::optional<std::string> &error() const { return error_; }
    bool listening() const { return listening_; }
    // Set at creation when the own file failed to load, until a document is applied; meanwhile the
    // tap stays off and every commit is refused.
    bool loadFailed() const { return loadFailed_; }
    // The model's own file, read at creation and written by commits when no save hook was given.
    const std::filesystem::path &filePath() const { return filePath_; }

    // True when the changed copy is valid, in force and saved.
    bool commit(const std::function<void(Configuration &)> &change) {
        // The file that failed to load is all the user has of their rules until it is repaired. A
        // model with a `loadFailedCommitPrefix` says so on a refused edit, naming the file; the
        // others keep their load message, which already tells what failed and why.
        if (loadFailed_) {
            if constexpr (requires { Model::loadFailedCommitPrefix; })
                setError(Model::loadFailedCommitPrefix + filePath_.string() + "。");
            return false;
        }
        auto copy = configuration_;
        change(copy);
        try {
            copy.validate();
            Base::Files::createDirectories(filePath_.parent_path());
            if (!outputs_.onConfigurationChange)
                write(copy);
        } catch (const std::exception &error) {
            setError(saveFailedPrefix_ + error.what());
            return false;
        }
        publish(std::move(copy));
        // What the error said (a refused save, a bundle that was no application) no longer holds.
        setError(std::nullopt);
        engage();
        // A false answer leaves the change published: the storage re-applies its last good document.
        return outputs_.onConfigurationChange ? outputs_.onConfigurationChange() : true;
    }

    // Adopts a configuration validated elsewhere (the configuration document's section): it ends a
    // failed load, and a selected scope the new configuration lacks falls back to all applications.
    void applyConfiguration(Configuration configuration) {
        // The list an add was read for is replaced.
        reading_.drop();
        publish(std::move(configuration));
        loadFailed_ = false;
        setError(std::nullopt);
        if (selectedScope_ != allApplications && !hasScope(selectedScope_))
            setSelectedScope(allApplications);
        engage();
    }

    // Replaces the rule of the same id in place, or appends it.
    bool save(const Rule &rule) {
        return commit([&](Configuration &c) {
            auto it =
                std::find_if(c.rules.begin(), c.rules.end(), [&](const auto &r) { return r.id == rule.id; });
            if (it != c.rules.end())
                *it = rule;
            else
                c.rules.push_back(rule);
        });
    }

    // Bundles chosen in a panel or dropped on a scope list, as file URLs, added in their order once
    // they are read (`ScopeReading`); anything but a usable application bundle sets the
    // invalid-application error. A known scope is only selected, and the last one is selected.
    void addApplications(std::vector<std::string> urls) {
        reading_.start(std::move(urls), [this](const ScopeReading::Scopes &scopes) { addScopes(scopes); });
    }
    void addApplication(std::string_view url) { addApplications({std::string(url)}); }
    // The bundle an add waits for, by its shown name; none when no add waits.
    std::optional<std::string> reading() const { return reading_.waiting(); }

    std::string scopeName() const {
        for (const auto &app : configuration_.apps)
            if (app.id == selectedScope_)
                return app.name;
        return allApplicationsName;
    }

    // The rules of the selected scope matching the search text, in list order.
    std::vector<Rule> rules() const {
        std::vector<Rule> out;
        for (const auto &rule : configuration_.rules)
            if (scopeOf(rule) == selectedScope_ &&
                (search_.empty() || Base::Text::containsCaseInsensitive(searchText(rule), search_)))
                out.push_back(rule);
        return out;
    }

protected:
    // How a refused save reads differs by page: the keyboard page leads with "保存失败：", while the
    // gesture pages show the configuration's own sentence, which already says what to do.
    ScopedRuleListModel(Platform::Desktop &desktop, std::filesystem::path file, Configuration initial,
                        std::string saveFailedPrefix, Outputs outputs, QObject *parent)
        : QObject(parent), desktop_(desktop), configuration_(std::move(initial)), filePath_(std::move(file)),
          saveFailedPrefix_(std::move(saveFailedPrefix)), outputs_(std::move(outputs)),
          reading_(desktop, [this] { emit model().readingChanged(); }) {}

    // Reads the model's own file once, at creation; none keeps the initial configuration. A failure
    // leaves the file as it is (it is never written over), shows `failurePrefix` with the reason and
    // refuses every commit until a configuration document is applied.
    void load(std::string_view failurePrefix, const std::function<std::optional<Configuration>()> &read) {
        try {
            if (auto loaded = read())
                configuration_ = std::move(*loaded);
        } catch (const std::exception &error) {
            setError(std::string(failurePrefix) + error.what());
            loadFailed_ = true;
        }
    }

    void setError(std::optional<std::string> error) {
        publishValue(error_, std::move(error), &Model::errorChanged);
    }
    void setListening(bool listening) { publishValue(listening_, listening, &Model::listeningChanged); }

    // The scope a rule belongs to: an application's identifier or `allApplications`.
    virtual std::string scopeOf(const Rule &rule) const = 0;
    // The text the search looks in.
    virtual std::string searchText(const Rule &rule) const = 0;
    // Writes a validated configuration to the model's own file, atomically.
    virtual void write(const Configuration &configuration) const = 0;
    // Puts the published configuration in force in the tap (after every commit and adoption).
    virtual void engage() = 0;

    Platform::Desktop &desktop_;

private:
    Model &model() { return static_cast<Model &>(*this); }

    // Observers hear of a published value only when it changes.
    template <class Value> void publishValue(Value &field, Value value, void (Model::*changed)()) {
        if (value == field)
            return;
        field = std::move(value);
        (model().*changed)();
    }

    void publish(Configuration configuration) {
        configuration_ = std::move(configuration);
        emit model().configurationChanged();
    }

    void addScopes(const ScopeReading::Scopes &scopes) {
        const std::string *added = nullptr;
        bool refused = false;
        for (const auto &scope : scopes) {
            refused = refused || !scope;
            if (!scope)
                continue;
            if (!hasScope(scope->id) && !commit([&](Configuration &c) { c.apps.push_back(*scope); }))
                return;
            added = &scope->id;
        }
        if (added) {
            setSelectedScope(*added);
            setSearch({});
        }
        if (refused)
            setError(invalidApplication);
    }

    bool hasScope(const std::string &id) const {
        return std::any_of(configuration_.apps.begin(), configuration_.apps.end(),
                           [&](const auto &app) { return app.id == id; });
    }

    Configuration configuration_;
    std::string selectedScope_ = allApplications;
    std::string search_;
    std::optional<Rule> editing_;
    std::optional<std::string> error_;
    bool listening_ = false;
    bool loadFailed_ = false;
    std::filesystem::path filePath_;
    std::string saveFailedPrefix_;
    const Outputs outputs_;
    ScopeReading reading_;
};

} // namespace Tavrin
