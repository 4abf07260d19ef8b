#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace Tavrin {

// The observable state every list of rules kept per application scope shows its settings pages:
// the scope and search being edited, the last error, whether the model's tap listens and whether
// its own file failed to load. The typed half, `ScopedRuleListModel`, is a template and so cannot
// declare signals itself: they live here.
//
// Threading: main thread only.
class ScopedRuleList : public QObject {
    Q_OBJECT

public:
    static constexpr const char *allApplications = "*";
    static constexpr const char *allApplicationsName = "所有应用";
    static constexpr const char *invalidApplication = "请选择或拖入有效的 .app 应用。";

    const std::string &selectedScope() const { return selectedScope_; }
    void setSelectedScope(std::string scope);
    const std::string &search() const { return search_; }
    void setSearch(std::string search);
    const std::optional<std::string> &error() const { return error_; }
    bool listening() const { return listening_; }
    // Set only at creation; while set, the tap stays off and every commit is refused.
    bool loadFailed() const { return loadFailed_; }

signals:
    void configurationChanged();
    void selectedScopeChanged();
    void searchChanged();
    void editingChanged();
    void errorChanged();
    void listeningChanged();

protected:
    explicit ScopedRuleList(QObject *parent);

    void setError(std::optional<std::string> error);
    void setListening(bool listening);
    void setLoadFailed(bool failed) { loadFailed_ = failed; }

private:
    std::string selectedScope_ = allApplications;
    std::string search_;
    std::optional<std::string> error_;
    bool listening_ = false;
    bool loadFailed_ = false;
};

} // namespace Tavrin
