#pragma once

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Platform/Desktop.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/InputModel.h"
#include "Tavrin/Shell/LoginItemSettings.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <QWidget>

#include <vector>

namespace Ruskell {
class NativeUpdater;
}

class QLabel;
class QPushButton;

namespace Tavrin {

class SettingsHeader;
class SidebarRow;
class SoftwareUpdates;
class UnifiedPermissionBanner;

// The main window's whole content: the sidebar with the brand and the five modules, and the detail
// area with the header, the permission banner, the coordinator's error line and the module's page.
// The selection is `InputModel::module`, so anything can switch pages by writing that one field;
// everything updates in place when the models change.
class UnifiedView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 218;
    static constexpr int brandIconSide = 46;
    static constexpr QSize minimumContentSize{1080, 760};
    // Three application rows of a scope list with their spacing.
    static constexpr int leastScopeRoom = 3 * 43;
    static constexpr const char *slogan = "一次设定习惯，\n指尖自有魔法。";
    static constexpr const char *brandText = "一套习惯，处处顺手。\n配置由你掌管，随习惯同行。";

    struct Module {
        const char *title;
        const char *symbol;
        const char *subtitle;
        const char *identifier; // its sidebar row's is "sidebar." and this
    };
    static const std::vector<Module> &modules();

    // The updater is the general settings page's; without one its section shows only its heading.
    UnifiedView(Platform::Desktop &desktop, InputModel &input, Ombrisk::AppearanceModel &appearance,
                LoginItemSettings &loginItem, AppVisibilitySettings &visibility,
                Ruskell::NativeUpdater *updater, QWidget *parent = nullptr);

    // The sidebar row of a module title; null for any other text.
    QPushButton *row(const QString &title) const;
    QString selectedRow() const;
    SettingsHeader &header() { return *header_; }
    UnifiedPermissionBanner &banner() { return *banner_; }
    QLabel &errorLine() { return *error_; }
    QWidget &page() { return *page_; }
    // The keyboard focus on the shown page's first control that Tab reaches, as the page's own
    // command brings it: the focus left on another page's sidebar row, or on a control of the
    // page just replaced, would be nowhere a person is.
    void focusPage();
    QLabel &brandIcon() { return *brandIcon_; }
    QWidget &brandBlock() { return *brandBlock_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildBrandHeader();
    QWidget *buildBrandBlock();
    QPushButton *navigation(const Module &module, QWidget &column);
    QWidget *buildDetail();
    QWidget *buildPage(const std::string &module);
    void showPage();
    // Makes the settings page ahead while the window is closed (see the .cpp).
    void prepareSettingsPage();
    void showScopeList();
    // A short window leaves the scope list a row or two beside the brand block, which only
    // decorates: the block gives the list its room while the list would hold fewer than
    // `leastScopeRoom` points of rows with it. Each time the list's rows' area is resized.
    void fitScopeList();
    void update();
    // The alert of a paste a field refused, or of a copy the pasteboard refused, saying why.
    QCoro::Task<void> tellRefusal(QString message);

    Platform::Desktop &desktop_;
    InputModel &input_;
    Ombrisk::AppearanceModel &appearance_;
    LoginItemSettings &loginItem_;
    AppVisibilitySettings &visibility_;
    SoftwareUpdates *updates_; // over the updater, owned by this view; null without one
    std::vector<SidebarRow *> rows_;
    QLabel *brandIcon_ = nullptr;
    QLabel *version_ = nullptr;
    QWidget *brandBlock_ = nullptr;
    SettingsHeader *header_ = nullptr;
    UnifiedPermissionBanner *banner_ = nullptr;
    QLabel *error_ = nullptr;
    QWidget *detail_ = nullptr;
    QWidget *page_ = nullptr;
    // The settings page made ahead for its next choosing: hidden, never shown yet.
    QPointer<QWidget> preparedSettings_;
    QWidget *scopeList_ = nullptr;
    QPointer<QScrollArea> scopeRows_; // the shown scope list's rows
    std::string shownModule_;
};

} // namespace Tavrin
