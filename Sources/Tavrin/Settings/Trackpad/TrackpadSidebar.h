#pragma once

#include "Platform/Desktop.h"
#include "Quenlar/TrackpadScope.h"
#include "Tavrin/Settings/Kit/ShownText.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace Tavrin {

class ApplicationDropTarget;
class Store;
class TrackpadNavigationRow;

// The sidebar of the trackpad view shown in a window of its own: the brand, the three pages, the
// application scopes with the add menu (and drops anywhere on the column), and a closing note.
// Choosing a scope shows its mappings; an application scope's context menu removes it together
// with its mappings at once, as the page has no other way to take a scope back.
class TrackpadSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 205;
    static constexpr const char *slogan = "轻触一下，自有捷径";
    static constexpr const char *scopesHeading = "应用范围";
    static constexpr const char *removeItem = "移除应用及其映射";
    static constexpr const char *footerTitle = "让习惯，变成动作";
    static constexpr const char *footerText = "为常用应用设置专属手势。\n应用规则优先于全局规则。";

    TrackpadSidebar(Platform::Desktop &desktop, Store &store, QWidget *parent = nullptr);

    // The page rows in order (mappings, recognition, settings).
    const std::vector<TrackpadNavigationRow *> &pageRows() const { return pages_; }
    TrackpadNavigationRow &allApplicationsRow() { return *all_; }
    // The application scopes' rows, in the stored order.
    const std::vector<TrackpadNavigationRow *> &scopeRows() const { return scopes_; }
    ApplicationDropTarget &dropTarget() { return *drop_; }
    // Takes the scope and every mapping of it out of the store and shows all applications.
    void remove(const std::string &scope);
    // Takes the accent again. Its window's palette does not reach it: a widget with a style sheet,
    // as this one is, is left out when a palette passes down, so its view calls this instead.
    void tint();

private:
    QWidget *brand();
    QWidget *footer();
    TrackpadNavigationRow *row(const ShownText &title, const char *glyph, const QString &identifier);
    void rebuildScopes();
    void refresh();

    Platform::Desktop &desktop_;
    Store &store_;
    std::vector<TrackpadNavigationRow *> pages_;
    TrackpadNavigationRow *all_ = nullptr;
    QVBoxLayout *scopeList_ = nullptr;
    std::vector<TrackpadNavigationRow *> scopes_;
    // The scope each of `scopes_` shows, as it was stored when the row was made.
    std::vector<Quenlar::TrackpadScope> shown_;
    QWidget *footer_ = nullptr;
    QLabel *sparkles_ = nullptr;
    ApplicationDropTarget *drop_ = nullptr;
    QLabel *reading_ = nullptr;
};

} // namespace Tavrin
