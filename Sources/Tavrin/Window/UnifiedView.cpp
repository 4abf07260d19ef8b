#include "Tavrin/Window/UnifiedView.h"

#include "Platform/AccessibilityProperties.h"
#include "Ruskell/NativeAppVersion.h"
#include "Tavrin/Settings/General/GeneralSettingsPane.h"
#include "Tavrin/Settings/General/InputTestPane.h"
#include "Tavrin/Settings/Keyboard/KeyboardPane.h"
#include "Tavrin/Settings/Keyboard/KeyboardScopeSidebar.h"
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"
#include "Tavrin/Settings/Kit/ReadingOrder.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/SidebarRow.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Mouse/MouseGestureScopeSidebar.h"
#include "Tavrin/Settings/Mouse/MousePane.h"
#include "Tavrin/Settings/Trackpad/TouchpadPane.h"
#include "Tavrin/Shell/Localized.h"
#include "Tavrin/Window/SettingsHeader.h"
#include "Tavrin/Window/UnifiedPermissionBanner.h"
#include "Tavrin/Window/UpdaterSoftwareUpdates.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace Tavrin {

namespace {

// Without a tone the label takes its colour from its row's style sheet.
QLabel *label(const QString &text, const QString &font, std::optional<Theme::Tone> tone = std::nullopt) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    if (tone)
        Theme::text(*l, font, *tone);
    else
        l->setStyleSheet(font);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

constexpr int sidebarRowRadius = 10;
constexpr int sidebarSpacing = 9;

} // namespace

const std::vector<UnifiedView::Module> &UnifiedView::modules() {
    static const std::vector<Module> all{
        {InputModel::keyboardModule, "keyboard", "Keyboard", "keyboard"},
        {InputModel::mouseModule, "computermouse", "Mouse", "mouse"},
        {InputModel::trackpadModule, "hand.draw", "Trackpad", "trackpad"},
        {InputModel::inputTestModule, "waveform.path", "", "inputTest"},
        {InputModel::settingsModule, "gearshape", "", "settings"},
    };
    return all;
}

UnifiedView::UnifiedView(Platform::Desktop &desktop, InputModel &input, Ombrisk::AppearanceModel &appearance,
                         LoginItemSettings &loginItem, AppVisibilitySettings &visibility,
                         Ruskell::NativeUpdater *updater, QWidget *parent)
    : QWidget(parent), desktop_(desktop), input_(input), appearance_(appearance), loginItem_(loginItem),
      visibility_(visibility), updates_(updater ? new UpdaterSoftwareUpdates(*updater, this) : nullptr) {
    setMinimumSize(minimumContentSize);
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());
    layout->addWidget(SettingsStyle::divider(Qt::Vertical));
    layout->addWidget(buildDetail(), 1);
    connect(&input_, &InputModel::moduleChanged, this, &UnifiedView::update);
    connect(&input_, &InputModel::mouseSectionChanged, this, &UnifiedView::showScopeList);
    connect(&input_, &InputModel::errorChanged, this, &UnifiedView::update);
    if (auto *storage = input_.configurationStorage())
        connect(storage, &ConfigurationStorage::errorChanged, this, &UnifiedView::update);
    connect(&appearance_, &Ombrisk::AppearanceModel::selectionChanged, this, &UnifiedView::update);
    PasteboardRefusals::shared().setPasteboard(desktop_.pasteboard());
    connect(&PasteboardRefusals::shared(), &PasteboardRefusals::refused, this,
            [this](const QString &message) { tellRefusal(message); });
    Theme::onAppearanceChange(*this, [this] { update(); });
    // Pages, scope lists and rows come and go while the window shows.
    ReadingOrder::keep(*this);
    update();
}

QCoro::Task<void> UnifiedView::tellRefusal(QString message) {
    Platform::AlertOptions alert;
    alert.style = Platform::AlertStyle::warning;
    alert.message = message.toStdString();
    co_await desktop_.alerts().run(std::move(alert));
}

QWidget *UnifiedView::buildSidebar() {
    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    sidebar->setAttribute(Qt::WA_StyledBackground);
    Theme::follow(*sidebar, [] {
        return QStringLiteral("#sidebar { background: %1; }").arg(Theme::css(Theme::ink(), 0.025));
    });
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(sidebarSpacing);
    layout->addWidget(buildBrandHeader());
    layout->addSpacing(30 - sidebarSpacing);
    auto *section = new QLabel(QStringLiteral("你的输入习惯"));
    Theme::text(*section, QStringLiteral("font-size: 10px; font-weight: 600; padding: 0 10px;"),
                Theme::Tone::muted);
    layout->addWidget(section);
    const auto &all = modules();
    for (std::size_t i = 0; i < 3; ++i)
        layout->addWidget(navigation(all[i], *sidebar));
    // Seam: the keyboard scope list shows here while "键盘" is selected, the mouse-gesture scope
    // list while "鼠标" is selected with the gesture section; both come with their pages.
    scopeList_ = new QWidget;
    new QVBoxLayout(scopeList_);
    scopeList_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scopeList_, 100);
    layout->addStretch();
    layout->addSpacing(15);
    layout->addWidget(SettingsStyle::divider());
    layout->addSpacing(15);
    for (std::size_t i = 3; i < all.size(); ++i)
        layout->addWidget(navigation(all[i], *sidebar));
    layout->addWidget(buildBrandBlock());
    return sidebar;
}

QWidget *UnifiedView::buildBrandHeader() {
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    brandIcon_ = new QLabel;
    brandIcon_->setFixedSize(brandIconSide, brandIconSide);
    brandIcon_->setAccessibleName(QStringLiteral("Tavrin 应用图标，圆角方形上的指尖"));
    layout->addWidget(brandIcon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(QStringLiteral("Tavrin"), QStringLiteral("font-size: 24px; font-weight: bold;"),
                           Theme::Tone::ink));
    texts->addWidget(
        label(QStringLiteral("塔芬 · 指尖魔法"), QStringLiteral("font-size: 10px;"), Theme::Tone::muted));
    const auto bundle = desktop_.bundles().mainBundle();
    const auto version = QString::fromStdString(Ruskell::NativeAppVersion::displayText(
        bundle ? bundle->infoString("CFBundleShortVersionString") : std::nullopt,
        bundle ? bundle->infoString("CFBundleVersion") : std::nullopt));
    version_ = new QLabel(version);
    version_->setTextFormat(Qt::PlainText);
    version_->setFixedHeight(21);
    version_->setAccessibleName(QStringLiteral("Tavrin 当前") + version);
    texts->addWidget(version_, 0, Qt::AlignLeft);
    layout->addLayout(texts);
    layout->addStretch();
    return header;
}

QWidget *UnifiedView::buildBrandBlock() {
    brandBlock_ = new QWidget;
    brandBlock_->setObjectName(QStringLiteral("brandBlock"));
    brandBlock_->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(brandBlock_);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(9);
    layout->addWidget(label(QString::fromUtf8(slogan), QStringLiteral("font-size: 16px; font-weight: 600;"),
                            Theme::Tone::ink));
    layout->addWidget(
        label(QString::fromUtf8(brandText), QStringLiteral("font-size: 11px;"), Theme::Tone::muted));
    return brandBlock_;
}

QPushButton *UnifiedView::navigation(const Module &module, QWidget &column) {
    // Tab reaches it and a click does not take the focus, as in a sidebar; the focus ring shows it.
    auto *row = new SidebarRow(&column, sidebarRowRadius);
    row->setObjectName(QString::fromUtf8(module.title));
    // The property the platform's Accessibility bridge answers "AXIdentifier" from.
    row->setProperty(Platform::AccessibilityProperties::identifier,
                     QStringLiteral("sidebar.") + QString::fromUtf8(module.identifier));
    // What the row says, for the bridge to read: its title, and its subtitle as its description.
    row->setAccessibleName(QString::fromStdString(localized(module.title)));
    row->setAccessibleDescription(QString::fromUtf8(module.subtitle));
    row->setMinimumHeight(20 + 24);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(11);
    auto *glyph = label(symbol(module.symbol), QString());
    decorative(*glyph);
    glyph->setFixedWidth(20);
    glyph->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyph);
    layout->addWidget(label(QString::fromStdString(localized(module.title)),
                            QStringLiteral("font-size: 13px; font-weight: 500;")));
    layout->addStretch();
    auto *subtitle =
        label(QString::fromUtf8(module.subtitle), QStringLiteral("font-size: 9px;"), Theme::Tone::muted);
    // The row reads its subtitle as its description; the label itself, empty on some rows, is not read.
    decorative(*subtitle);
    layout->addWidget(subtitle);
    const std::string title = module.title;
    connect(row, &QPushButton::clicked, this, [this, title] { input_.setModule(title); });
    rows_.push_back(row);
    return row;
}

QWidget *UnifiedView::buildDetail() {
    detail_ = new QWidget;
    auto *layout = new QVBoxLayout(detail_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new SettingsHeader(input_);
    layout->addWidget(header_);
    banner_ = new UnifiedPermissionBanner(input_.keyboard(), input_);
    layout->addWidget(banner_);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    error_->setStyleSheet(QStringLiteral("color: red; font-size: 11px; padding: 12px;"));
    error_->setWordWrap(true);
    error_->setProperty(Platform::AccessibilityProperties::identifier, QStringLiteral("window.error"));
    layout->addWidget(error_);
    page_ = new QWidget;
    layout->addWidget(page_, 1);
    return detail_;
}

// A page is made anew each time its module is chosen; it keeps only transient editing state.
void UnifiedView::showPage() {
    if (shownModule_ == input_.module())
        return;
    shownModule_ = input_.module();
    QWidget *next = shownModule_ == InputModel::settingsModule && preparedSettings_
                        ? std::exchange(preparedSettings_, nullptr).data()
                        : buildPage(shownModule_);
    next->setObjectName(QStringLiteral("page"));
    delete detail_->layout()->replaceWidget(page_, next);
    next->show();
    page_->deleteLater();
    page_ = next;
    showScopeList();
}

void UnifiedView::focusPage() {
    showPage();
    for (QWidget *next = page_->nextInFocusChain(); next != page_; next = next->nextInFocusChain()) {
        if (!page_->isAncestorOf(next))
            break;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(page_)) {
            next->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

// Command-, brings the closed window back on the settings page. Made on that return, the page held
// the main thread, where the keyboard tap answers, together with the window's showing; so the page
// for the next return is made while the window is closed, in a turn of its own, and polished there.
// It is the page of that next choosing, shown for the first time then, and like every page it
// follows the models while it waits.
void UnifiedView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A question about an import asked with nobody at the window would stand alone on the screen.
    if (auto *storage = input_.configurationStorage())
        storage->settingsWindowClosed();
    QTimer::singleShot(0, this, &UnifiedView::prepareSettingsPage);
}

void UnifiedView::prepareSettingsPage() {
    if (preparedSettings_ || isVisible() || shownModule_ == InputModel::settingsModule)
        return;
    auto *page = buildPage(InputModel::settingsModule);
    page->setParent(detail_);
    page->hide();
    page->ensurePolished();
    preparedSettings_ = page;
}

QWidget *UnifiedView::buildPage(const std::string &module) {
    // Any other value, "设置" included, shows the settings page: a stray module never leaves the
    // window empty.
    if (module == InputModel::keyboardModule)
        return new KeyboardPane(desktop_, input_, input_.keyboard());
    if (module == InputModel::mouseModule)
        return new MousePane(desktop_, input_);
    if (module == InputModel::trackpadModule)
        return new TouchpadPane(desktop_, input_.trackpad());
    if (module == InputModel::inputTestModule)
        return new InputTestPane(input_, input_.functionDiagnostics(), Theme::accent());
    return new GeneralSettingsPane(desktop_, {input_, updates_, loginItem_, visibility_, appearance_});
}

// The scope list of the shown page, made anew with it.
void UnifiedView::showScopeList() {
    while (auto *item = scopeList_->layout()->takeAt(0)) {
        item->widget()->deleteLater();
        delete item;
    }
    if (shownModule_ == InputModel::keyboardModule)
        scopeList_->layout()->addWidget(new KeyboardScopeSidebar(desktop_, input_.keyboard()));
    if (shownModule_ == InputModel::mouseModule && input_.mouseSection() == InputModel::gestureSection)
        scopeList_->layout()->addWidget(new MouseGestureScopeSidebar(desktop_, input_.mouseGestures()));
    scopeRows_ = nullptr;
    // A list is fitted once laid out, when its rows' area takes its size.
    if (auto *shown = scopeList_->layout()->itemAt(0)) {
        scopeRows_ = shown->widget()->findChild<QScrollArea *>();
        scopeRows_->installEventFilter(this);
    } else {
        brandBlock_->show();
    }
}

void UnifiedView::fitScopeList() {
    const int block = brandBlock_->isVisible() ? 0 : brandBlock_->sizeHint().height() + sidebarSpacing;
    brandBlock_->setVisible(scopeRows_->height() - block >= leastScopeRoom);
}

bool UnifiedView::eventFilter(QObject *watched, QEvent *event) {
    if (scopeRows_ && watched == scopeRows_ && event->type() == QEvent::Resize)
        fitScopeList();
    return QWidget::eventFilter(watched, event);
}

QPushButton *UnifiedView::row(const QString &title) const {
    for (auto *r : rows_)
        if (r->objectName() == title)
            return r;
    return nullptr;
}

QString UnifiedView::selectedRow() const {
    for (auto *r : rows_)
        if (r->objectName().toStdString() == input_.module())
            return r->objectName();
    return {};
}

// The accent and the appearance's colours are read afresh each time, so a palette or appearance
// change shows at the next update.
void UnifiedView::update() {
    const QColor accent = Theme::accent();
    brandIcon_->setPixmap(appearance_.applicationIcon().pixmap(brandIcon_->size(), devicePixelRatio()));
    QPalette tinted = palette();
    tinted.setColor(QPalette::Window, Theme::canvas());
    tinted.setColor(QPalette::Highlight, accent);
    setPalette(tinted);
    for (auto *r : rows_) {
        const bool selected = r->objectName().toStdString() == input_.module();
        r->setChosen(selected);
        // Keyboard focus is the focus ring around the row, never the style's own tint.
        r->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: %3px; outline: none; }"
                           "QLabel { color: %2; }")
                .arg(selected ? Theme::css(accent, 0.1) : QStringLiteral("transparent"),
                     selected ? Theme::css(accent) : Theme::css(Theme::ink()))
                .arg(sidebarRowRadius));
    }
    version_->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 500; color: %1; background: %2;"
                                           " border-radius: 10px; padding: 0 8px;")
                                .arg(Theme::css(accent), Theme::css(accent, 0.1)));
    brandBlock_->setStyleSheet(QStringLiteral("#brandBlock { background: %1; border-radius: 14px; }")
                                   .arg(Theme::css(accent, 0.055)));
    showPage();
    // The line says what is wrong with the configuration on every page: the coordinator's own
    // error, else the storage's (an outside edit the program cannot use, a refused save), which
    // the settings page's configuration card already shows: one red line says it there.
    const auto *storage = input_.configurationStorage();
    const auto error = input_.error() ? input_.error() : storage ? storage->error() : std::nullopt;
    const bool onTheCard =
        error && dynamic_cast<GeneralSettingsPane *>(page_) && storage && storage->error() == error;
    error_->setVisible(error.has_value() && !onTheCard);
    error_->setText(error ? SettingsStyle::shownMessage(*error) : QString());
}

} // namespace Tavrin
