#include "Platform/SimDesktop/Qt/AccessibilityElement.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;

namespace {

constexpr double DefaultTimeoutSeconds = 6.0;

// Runs `work` on the GUI thread and waits for it at most `timeout`. Work that has not started by
// then is dropped: the caller was told the call could not complete, so it must not happen later.
template <class Work> AXError onGuiThread(std::chrono::milliseconds timeout, Work work) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app))
        return AXError::cannotComplete;
    if (QThread::currentThread() == app->thread())
        return work();
    struct Call {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, done = false, abandoned = false;
        AXError result = AXError::cannotComplete;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        app,
        [call, work]() mutable {
            {
                std::lock_guard lock(call->mutex);
                if (call->abandoned)
                    return;
                call->started = true;
            }
            const AXError result = work();
            std::lock_guard lock(call->mutex);
            call->result = result;
            call->done = true;
            call->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    if (!call->changed.wait_for(lock, timeout, [&] { return call->started; })) {
        call->abandoned = true;
        return AXError::cannotComplete;
    }
    call->changed.wait(lock, [&] { return call->done; });
    return call->result;
}

bool isSheet(const QWidget *w) {
    return w->isWindow() && w->windowType() == Qt::Sheet && w->parentWidget();
}

// The windows the tree lists at its top: sheets hang below their parent, Qt's help tips are no part
// of it. A window of the tool-tip type that the program shows itself (a panel above the others) is.
bool listedWindow(const QWidget *w) {
    return w->isWindow() && w->isVisible() && !isSheet(w) && !w->inherits("QTipLabel") &&
           w->windowType() != Qt::Desktop;
}

// The combo box whose pop-up list `view` is.
QComboBox *comboOfList(const QWidget *view) {
    const QWidget *around = view->window();
    auto *combo = around != view ? qobject_cast<QComboBox *>(around->parentWidget()) : nullptr;
    return combo && combo->view() == view ? combo : nullptr;
}

// The combo box whose pop-up list `window` holds: the toolkit's window around the list's view.
QComboBox *comboOfListWindow(const QWidget *window) {
    auto *combo = qobject_cast<QComboBox *>(window->parentWidget());
    return window->isWindow() && combo && combo->view()->window() == window ? combo : nullptr;
}

// A row without any flag is a title over the rows that follow it, no choice of its own.
bool isSectionTitle(const QModelIndex &row) {
    return row.flags() == Qt::NoItemFlags;
}

std::string roleByAccessibility(QWidget *w) {
    static const std::map<QAccessible::Role, const char *> roles = {
        {QAccessible::Button, "AXButton"},
        {QAccessible::PushButton, "AXButton"},
        {QAccessible::CheckBox, "AXCheckBox"},
        {QAccessible::RadioButton, "AXRadioButton"},
        {QAccessible::StaticText, "AXStaticText"},
        {QAccessible::EditableText, "AXTextField"},
        {QAccessible::ScrollBar, "AXScrollBar"},
        {QAccessible::Slider, "AXSlider"},
        {QAccessible::ComboBox, "AXPopUpButton"},
        {QAccessible::ProgressBar, "AXProgressIndicator"},
        {QAccessible::List, "AXList"},
        {QAccessible::Table, "AXTable"},
        {QAccessible::Tree, "AXOutline"},
        {QAccessible::PageTabList, "AXTabGroup"},
        {QAccessible::PopupMenu, "AXMenu"},
        {QAccessible::MenuItem, "AXMenuItem"},
    };
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
        if (auto it = roles.find(iface->role()); it != roles.end())
            return it->second;
    return "AXGroup";
}

std::string roleOf(QWidget *w) {
    if (const QString set = AccessibilityAdapter::role(w); !set.isEmpty())
        return set.toStdString();
    if (w->isWindow())
        return qobject_cast<QMenu *>(w) ? "AXMenu" : isSheet(w) ? "AXSheet" : "AXWindow";
    if (comboOfList(w))
        return "AXMenu";
    if (qobject_cast<QCheckBox *>(w))
        return "AXCheckBox";
    if (qobject_cast<QRadioButton *>(w))
        return "AXRadioButton";
    if (qobject_cast<QAbstractButton *>(w))
        return "AXButton";
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w))
        return "AXTextField";
    if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        return "AXTextArea";
    if (qobject_cast<QLabel *>(w))
        return "AXStaticText";
    if (qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QAbstractItemView *>(w))
        return "AXScrollArea";
    return roleByAccessibility(w);
}

// A label's text as a person reads it: one written in markup answers what it shows.
QString shownText(const QLabel &label) {
    const bool markup = label.textFormat() == Qt::RichText ||
                        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    return markup ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

// The name the program gave, else the toolkit's (which for a combo box is its current choice).
QString accessibleName(QWidget *w) {
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (const auto *label = qobject_cast<QLabel *>(w))
        return shownText(*label);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QWidget *w) {
    return w->accessibleDescription().isEmpty() ? accessibleName(w) : w->accessibleDescription();
}

AXError text(const QString &s, AXValue &value) {
    if (s.isEmpty())
        return AXError::noValue;
    value = s.toStdString();
    return AXError::success;
}

bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

AXError valueOf(QWidget *w, AXValue &value) {
    if (const QVariant set = AccessibilityAdapter::value(w); set.isValid()) {
        if (isNumber(set))
            value = set.toDouble();
        else
            value = set.toString().toStdString();
        return AXError::success;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable()) {
        value = button->isChecked() ? 1.0 : 0.0;
        return AXError::success;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        value = edit->text().toStdString();
        return AXError::success;
    }
    if (auto *label = qobject_cast<QLabel *>(w))
        return text(shownText(*label), value);
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w)) {
        if (QAccessibleValueInterface *v = iface->valueInterface()) {
            bool ok = false;
            const double d = v->currentValue().toDouble(&ok);
            if (ok) {
                value = d;
                return AXError::success;
            }
        }
        return text(iface->text(QAccessible::Value), value);
    }
    return AXError::noValue;
}

// A check mark for a marked menu item, as the platform's menus draw one.
AXError markOf(bool marked, AXValue &value) {
    return marked ? text(QStringLiteral("✓"), value) : AXError::noValue;
}

AXError selectedOf(QWidget *w, AXValue &value) {
    if (const QVariant set = w->property(Platform::AccessibilityProperties::selected); set.isValid()) {
        value = set.toBool();
        return AXError::success;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w);
        button && button->isCheckable() && roleOf(w) == "AXRadioButton") {
        value = button->isChecked();
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// A slider's ends in the units of the value it shows.
std::pair<double, double> rangeOf(const QAbstractSlider &slider) {
    const QVariant low = slider.property(Platform::AccessibilityProperties::minValue),
                   high = slider.property(Platform::AccessibilityProperties::maxValue);
    if (low.isValid() && high.isValid())
        return {low.toDouble(), high.toDouble()};
    return {double(slider.minimum()), double(slider.maximum())};
}

AXValue pointOf(QPoint p) {
    return SystemValues::Point{double(p.x()), double(p.y())};
}

// Our top-level windows front to back: as the desktop orders them when there is one, else the
// most recently created first.
std::vector<QWidget *> windowsFrontToBack(pid_t pid) {
    std::vector<QWidget *> windows;
    for (QWindow *handle : QGuiApplication::topLevelWindows()) // creation order
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle && listedWindow(w))
                windows.insert(windows.begin(), w);
    std::map<WId, std::size_t> rank;
    if (SimDesktopQt::WindowSystem *system = SimDesktopQt::WindowSystem::instance()) {
        try {
            for (const auto &record : system->client().windows(pid))
                rank.emplace(record.windowId, rank.size());
        } catch (const std::exception &) {
        }
    }
    if (!rank.empty())
        std::stable_sort(windows.begin(), windows.end(), [&](QWidget *a, QWidget *b) {
            auto ra = rank.find(a->internalWinId()), rb = rank.find(b->internalWinId());
            return (ra == rank.end() ? rank.size() : ra->second) <
                   (rb == rank.end() ? rank.size() : rb->second);
        });
    return windows;
}

} // namespace

AXElementRef AccessibilityElement::application(pid_t pid, DesktopElement desktop) {
    return std::make_shared<AccessibilityElement>(Kind::Application, pid, std::move(desktop));
}

AXElementRef AccessibilityElement::window(pid_t pid, DesktopElement desktop, std::uint32_t number) {
    auto e = std::make_shared<AccessibilityElement>(Kind::Widget, pid, std::move(desktop));
    e->window_ = number;
    return e;
}

AccessibilityElement::Control AccessibilityElement::control() const {
    return {widget_.data(), action_.data(), row_.isValid() ? row_.row() : -1};
}

std::uint32_t AccessibilityElement::containingWindow() const {
    QWidget *w = widget_;
    return w && w->window()->testAttribute(Qt::WA_WState_Created)
               ? static_cast<std::uint32_t>(w->window()->internalWinId())
               : 0;
}

AccessibilityElement::AccessibilityElement(Kind kind, pid_t pid, DesktopElement desktop)
    : kind_(kind), pid_(pid), desktop_(std::move(desktop)) {}

std::chrono::milliseconds AccessibilityElement::timeout() const {
    float seconds = timeout_.load();
    const double s = seconds > 0 ? seconds : DefaultTimeoutSeconds;
    return std::chrono::milliseconds(static_cast<long>(std::ceil(s * 1000)));
}

std::optional<Platform::AXElement::DesktopIdentity> AccessibilityElement::desktopIdentity() const {
    if (kind_ == Kind::Application)
        return DesktopIdentity{pid_, 0};
    if (window_)
        return DesktopIdentity{pid_, window_};
    return std::nullopt;
}

AXElementRef AccessibilityElement::desktopElement() const {
    if (!desktop_ || (kind_ != Kind::Application && !window_))
        return nullptr;
    return desktop_(window_);
}

// The application's and our windows' attributes that the desktop holds; everything about the
// controls inside is ours.
// The desktop forwards to us exactly what it does not keep; a window's role is ours too, since
// only we know a menu or a sheet.
bool AccessibilityElement::keptByDesktop(const std::string &name) const {
    const bool ours = SimDesktop::WindowWire::forwardedOnDesktopElement(name) || name == "AXRole";
    return (kind_ == Kind::Application || window_) && !ours;
}

// Elements the desktop answers with that are our own windows become elements of our tree, so a
// search can go on below them.
AXValue AccessibilityElement::ours(AXValue value) const {
    auto convert = [this](const AXElementRef &e) -> AXElementRef {
        auto identity = e ? e->desktopIdentity() : std::nullopt;
        if (!identity || identity->pid != pid_ || identity->window == 0 ||
            (identity->window & SimDesktop::WindowWire::PseudoElementBit))
            return e;
        AXElementRef mine = window(pid_, desktop_, identity->window);
        mine->setMessagingTimeout(timeout_.load());
        return mine;
    };
    if (auto *one = std::get_if<AXElementRef>(&value))
        return convert(*one);
    if (auto *many = std::get_if<std::vector<AXElementRef>>(&value)) {
        std::vector<AXElementRef> out;
        for (const auto &e : *many)
            out.push_back(convert(e));
        return out;
    }
    return value;
}

AXError AccessibilityElement::copyAttribute(const std::string &name, AXValue &value) {
    value = {};
    if (keptByDesktop(name))
        if (AXElementRef desktop = desktopElement()) {
            desktop->setMessagingTimeout(timeout_.load());
            const AXError error = desktop->copyAttribute(name, value);
            value = ours(std::move(value));
            return error;
        }
    AXValue result;
    const AXError error = onGuiThread(timeout(), [this, name, &result] { return copyHere(name, result); });
    if (error == AXError::success)
        value = std::move(result);
    return error;
}

AXError AccessibilityElement::setAttribute(const std::string &name, const AXValue &value) {
    if (keptByDesktop(name))
        if (AXElementRef desktop = desktopElement()) {
            desktop->setMessagingTimeout(timeout_.load());
            return desktop->setAttribute(name, value);
        }
    return onGuiThread(timeout(), [this, name, value] { return setHere(name, value); });
}

AXError AccessibilityElement::performAction(const std::string &action) {
    if (action != "AXPress" && (kind_ == Kind::Application || window_))
        if (AXElementRef desktop = desktopElement()) {
            desktop->setMessagingTimeout(timeout_.load());
            return desktop->performAction(action);
        }
    return onGuiThread(timeout(), [this, action] { return performHere(action); });
}

AXError AccessibilityElement::setMessagingTimeout(float seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return AXError::illegalArgument;
    timeout_.store(seconds);
    return AXError::success;
}

bool AccessibilityElement::isEqual(const Platform::AXElement &other) const {
    if (auto mine = desktopIdentity())
        return other.desktopIdentity() == mine;
    const auto *o = dynamic_cast<const AccessibilityElement *>(&other);
    return o && !o->desktopIdentity() && o->kind_ == kind_ && o->widget_ == widget_ &&
           o->action_ == action_ && o->row_ == row_;
}

// ---- on the GUI thread ----

// The widget behind the element; a window the desktop named is looked up by its number once.
QWidget *AccessibilityElement::resolved() {
    if (!widget_ && window_ && kind_ == Kind::Widget)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->internalWinId() == window_) {
                widget_ = w;
                break;
            }
    return widget_;
}

AXElementRef AccessibilityElement::element(QWidget *widget) const {
    auto e = std::make_shared<AccessibilityElement>(Kind::Widget, pid_, desktop_);
    e->widget_ = widget;
    if (widget->isWindow() && desktop_)
        e->window_ = static_cast<std::uint32_t>(widget->internalWinId());
    e->timeout_.store(timeout_.load());
    return e;
}

AXElementRef AccessibilityElement::menuItem(QWidget *menu, QAction *action) const {
    auto e = std::make_shared<AccessibilityElement>(Kind::MenuItem, pid_, desktop_);
    e->widget_ = menu;
    e->action_ = action;
    e->timeout_.store(timeout_.load());
    return e;
}

AXElementRef AccessibilityElement::listRow(QWidget *view, const QModelIndex &row) const {
    auto e = std::make_shared<AccessibilityElement>(Kind::ListRow, pid_, desktop_);
    e->widget_ = view;
    e->row_ = row;
    e->timeout_.store(timeout_.load());
    return e;
}

std::vector<AXElementRef> AccessibilityElement::children() {
    std::vector<AXElementRef> out;
    if (kind_ == Kind::Application) {
        for (QWidget *w : windowsFrontToBack(pid_))
            out.push_back(element(w));
        return out;
    }
    QWidget *w = resolved();
    if (kind_ == Kind::ListRow)
        return out;
    if (kind_ == Kind::MenuItem) {
        if (QMenu *sub = action_ ? action_->menu() : nullptr; sub && sub->isVisible())
            out.push_back(element(sub));
        return out;
    }
    if (auto *menu = qobject_cast<QMenu *>(w)) {
        for (QAction *a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                out.push_back(menuItem(menu, a));
        return out;
    }
    // An open pop-up list is a window holding a menu of its rows: the frame and scrollers the
    // toolkit puts around the view are not what a person chooses from.
    if (QComboBox *combo = comboOfListWindow(w)) {
        out.push_back(element(combo->view()));
        return out;
    }
    if (QComboBox *combo = comboOfList(w)) {
        const auto *list = qobject_cast<QListView *>(combo->view());
        for (int row = 0; row < combo->model()->rowCount(combo->rootModelIndex()); ++row) {
            const QModelIndex index =
                combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
            if ((list && list->isRowHidden(row)) ||
                index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                continue;
            out.push_back(listRow(combo->view(), index));
        }
        return out;
    }
    // Children are kept in stacking order, bottom first.
    for (QObject *o : w->children())
        if (auto *child = qobject_cast<QWidget *>(o);
            child && !child->isWindow() && child->isVisible() && !AccessibilityAdapter::ignored(child))
            out.push_back(element(child));
    if (w->isWindow())
        for (QObject *o : w->children())
            if (auto *sheet = qobject_cast<QWidget *>(o); sheet && isSheet(sheet) && sheet->isVisible())
                out.push_back(element(sheet));
    return out;
}

AXElementRef AccessibilityElement::parent() {
    QWidget *w = widget_;
    if (kind_ == Kind::MenuItem || kind_ == Kind::ListRow)
        return element(w);
    if (!w->isWindow())
        return element(w->parentWidget());
    if (isSheet(w))
        return element(w->parentWidget()->window());
    return application(pid_, desktop_);
}

AXError AccessibilityElement::copyHere(const std::string &name, AXValue &value) {
    if (kind_ == Kind::Application) {
        if (name == "AXChildren") {
            value = children();
            return AXError::success;
        }
        if (name == "AXRole")
            return text(QStringLiteral("AXApplication"), value);
        if (name == "AXTitle")
            return text(QGuiApplication::applicationDisplayName(), value);
        if (name == "AXFocusedUIElement") {
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                return AXError::noValue;
            value = element(focus);
            return AXError::success;
        }
        return name == "AXIdentifier" ? AXError::noValue : AXError::attributeUnsupported;
    }
    QWidget *w = resolved();
    if (!w)
        return AXError::invalidUIElement;
    if (name == "AXChildren") {
        value = children();
        return AXError::success;
    }
    if (name == "AXParent") {
        value = parent();
        return AXError::success;
    }
    if (kind_ == Kind::MenuItem) {
        QAction *a = action_;
        if (!a)
            return AXError::invalidUIElement;
        if (name == "AXRole")
            return text(QStringLiteral("AXMenuItem"), value);
        if (name == "AXTitle" || name == "AXDescription")
            return text(a->text().remove(QLatin1Char('&')), value);
        if (name == "AXIdentifier")
            return text(AccessibilityAdapter::identifier(a), value);
        if (name == "AXEnabled") {
            value = a->isEnabled();
            return AXError::success;
        }
        if (name == "AXMenuItemMarkChar")
            return markOf(a->isChecked(), value);
        return AXError::attributeUnsupported;
    }
    if (kind_ == Kind::ListRow)
        return copyRowHere(name, value);
    if (name == "AXRole")
        return text(QString::fromStdString(roleOf(w)), value);
    if (name == "AXSubrole") {
        const QVariant subrole = w->property(Platform::AccessibilityProperties::subrole);
        return subrole.isValid() ? text(subrole.toString(), value) : AXError::attributeUnsupported;
    }
    if (name == "AXIdentifier")
        return text(AccessibilityAdapter::identifier(w), value);
    if (name == "AXTitle")
        return text(w->isWindow() ? w->windowTitle() : accessibleName(w), value);
    if (name == "AXDescription")
        return text(accessibleDescription(w), value);
    if (name == "AXValue")
        return valueOf(w, value);
    if (name == "AXSelected")
        return selectedOf(w, value);
    if (name == "AXMenuItemMarkChar" && roleOf(w) == "AXMenuItem") {
        AXValue shown;
        const double *number = valueOf(w, shown) == AXError::success ? std::get_if<double>(&shown) : nullptr;
        return markOf(number && *number == 1, value);
    }
    if (auto *slider = qobject_cast<QAbstractSlider *>(w);
        slider && (name == "AXMinValue" || name == "AXMaxValue")) {
        const auto [low, high] = rangeOf(*slider);
        value = name == "AXMinValue" ? low : high;
        return AXError::success;
    }
    if (name == "AXEnabled") {
        value = w->isEnabled();
        return AXError::success;
    }
    if (name == "AXPosition") {
        value = pointOf(w->mapToGlobal(QPoint(0, 0)));
        return AXError::success;
    }
    if (name == "AXSize") {
        value = Platform::Size{double(w->width()), double(w->height())};
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// A row of an open pop-up list: a menu item, marked when it is the list's choice and selected while
// it has the keyboard's highlight; a section title reads as a heading.
AXError AccessibilityElement::copyRowHere(const std::string &name, AXValue &value) {
    auto *view = qobject_cast<QAbstractItemView *>(widget_.data());
    QComboBox *combo = view ? comboOfList(view) : nullptr;
    if (!combo || !row_.isValid())
        return AXError::invalidUIElement;
    const bool sectionTitle = isSectionTitle(row_);
    const bool chosen = row_.row() == combo->currentIndex() && row_.parent() == combo->rootModelIndex();
    if (name == "AXRole")
        return text(QString::fromLatin1(sectionTitle ? "AXHeading" : "AXMenuItem"), value);
    if (name == "AXTitle")
        return text(row_.data(Qt::DisplayRole).toString(), value);
    if (name == "AXIdentifier")
        return AXError::noValue;
    if (name == "AXValue" && !sectionTitle) {
        value = chosen ? 1.0 : 0.0;
        return AXError::success;
    }
    if (name == "AXMenuItemMarkChar" && !sectionTitle)
        return markOf(chosen, value);
    if (name == "AXSelected") {
        value = view->currentIndex() == QModelIndex(row_);
        return AXError::success;
    }
    if (name == "AXEnabled") {
        value = row_.flags().testFlag(Qt::ItemIsEnabled);
        return AXError::success;
    }
    const QRect frame = view->visualRect(row_);
    if (name == "AXPosition") {
        value = pointOf(view->viewport()->mapToGlobal(frame.topLeft()));
        return AXError::success;
    }
    if (name == "AXSize") {
        value = Platform::Size{double(frame.width()), double(frame.height())};
        return AXError::success;
    }
    return sectionTitle && name == "AXValue" ? AXError::noValue : AXError::attributeUnsupported;
}

// A slider takes a value within its range (a number: anything else is an illegal argument) at the
// nearest of its positions, as a drag that ends there would.
AXError AccessibilityElement::setHere(const std::string &name, const AXValue &value) {
    if (kind_ == Kind::Application)
        return AXError::attributeUnsupported;
    QWidget *w = resolved();
    if (!w)
        return AXError::invalidUIElement;
    auto *slider = kind_ == Kind::Widget ? qobject_cast<QAbstractSlider *>(w) : nullptr;
    if (!slider || name != "AXValue")
        return AXError::attributeUnsupported;
    const auto [low, high] = rangeOf(*slider);
    const double *wanted = std::get_if<double>(&value);
    if (!wanted || !(*wanted >= low && *wanted <= high))
        return AXError::illegalArgument;
    if (!slider->isVisible() || !slider->isEnabled())
        return AXError::cannotComplete;
    const double share = high > low ? (*wanted - low) / (high - low) : 0;
    slider->setValue(slider->minimum() + int(std::lround(share * (slider->maximum() - slider->minimum()))));
    return AXError::success;
}

// AXIncrement and AXDecrement move a slider by one step of its keyboard, as an arrow key does.
AXError AccessibilityElement::performHere(const std::string &action) {
    if (kind_ != Kind::Application && !resolved())
        return AXError::invalidUIElement;
    if (action == "AXPress")
        return pressHere();
    auto *slider = kind_ == Kind::Widget ? qobject_cast<QAbstractSlider *>(widget_.data()) : nullptr;
    if (!slider || (action != "AXIncrement" && action != "AXDecrement"))
        return AXError::actionUnsupported;
    if (!slider->isVisible() || !slider->isEnabled())
        return AXError::cannotComplete;
    slider->triggerAction(action == "AXIncrement" ? QAbstractSlider::SliderSingleStepAdd
                                                  : QAbstractSlider::SliderSingleStepSub);
    return AXError::success;
}

// A row is chosen as the keyboard chooses it: highlighted, then Return, which the list's own
// handling makes the combo box's choice (its `activated`, as a click's) and closes the list.
AXError AccessibilityElement::pressRowHere() {
    auto *view = qobject_cast<QAbstractItemView *>(widget_.data());
    if (!view || !row_.isValid())
        return AXError::invalidUIElement;
    if (isSectionTitle(row_))
        return AXError::actionUnsupported;
    if (!row_.flags().testFlag(Qt::ItemIsEnabled) || !row_.flags().testFlag(Qt::ItemIsSelectable) ||
        !view->isVisible())
        return AXError::cannotComplete;
    view->setCurrentIndex(row_);
    QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &choose);
    return AXError::success;
}

// A press is a synchronous click, as a user's would be; whatever the click deletes goes on the
// deferred-delete queue (Qt's own close and delete-on-close do), so this element stays safe.
AXError AccessibilityElement::pressHere() {
    if (kind_ == Kind::ListRow)
        return pressRowHere();
    if (kind_ == Kind::MenuItem) {
        QPointer<QAction> a = action_;
        if (!a)
            return AXError::invalidUIElement;
        if (a->menu())
            return AXError::actionUnsupported;
        if (!a->isEnabled() || !widget_ || !widget_->isVisible())
            return AXError::cannotComplete;
        // The whole menu closes first, as a chosen item closes it (bounded: a menu may refuse).
        for (int depth = 0; depth < 32; ++depth) {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                break;
            popup->close();
        }
        if (a)
            a->activate(QAction::Trigger);
        return AXError::success;
    }
    // A pop-up list opens, as a press on a pop-up button does.
    if (auto *list = qobject_cast<QComboBox *>(widget_.data())) {
        if (!list->isVisible() || !list->isEnabled())
            return AXError::cannotComplete;
        list->showPopup();
        return AXError::success;
    }
    auto *button = qobject_cast<QAbstractButton *>(widget_.data());
    if (!button)
        return AXError::actionUnsupported;
    if (!button->isVisible() || !button->isEnabled())
        return AXError::cannotComplete;
    button->click();
    return AXError::success;
}

} // namespace Platform::Simulated
