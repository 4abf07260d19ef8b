#include "Platform/SimDesktop/Qt/WidgetElement.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/AccessibilityRoles.h"
#include "Platform/ShownValueSlider.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/TextFields.h"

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
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <cmath>
#include <map>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
namespace Property = Platform::AccessibilityProperties;
namespace Role = Platform::AccessibilityRoles;
namespace Readings = AccessibilityReadings;

namespace {

const char *roleByAccessibility(QWidget *w) {
    static const std::map<QAccessible::Role, const char *> roles = {
        {QAccessible::Button, Role::button},
        {QAccessible::PushButton, Role::button},
        {QAccessible::CheckBox, Role::checkBox},
        {QAccessible::RadioButton, Role::radioButton},
        {QAccessible::StaticText, Role::staticText},
        {QAccessible::EditableText, Role::textField},
        {QAccessible::ScrollBar, Role::scrollBar},
        {QAccessible::Slider, Role::slider},
        {QAccessible::ComboBox, Role::popUpButton},
        {QAccessible::ProgressBar, Role::progressIndicator},
        {QAccessible::List, Role::list},
        {QAccessible::Table, Role::table},
        {QAccessible::Tree, Role::outline},
        {QAccessible::PageTabList, Role::tabGroup},
        {QAccessible::PopupMenu, Role::menu},
        {QAccessible::MenuItem, Role::menuItem},
    };
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
        if (auto it = roles.find(iface->role()); it != roles.end())
            return it->second;
    return Role::group;
}

QString roleOf(QWidget *w) {
    if (const QString set = w->property(Property::role).toString(); !set.isEmpty())
        return set;
    const char *role = nullptr;
    if (w->isWindow())
        role = Readings::isSheet(w) ? Role::sheet : Readings::menuOfWindow(w) ? Role::menu : Role::window;
    else if (Readings::comboOfList(w))
        role = Role::menu;
    else if (qobject_cast<QCheckBox *>(w))
        role = Role::checkBox;
    else if (qobject_cast<QRadioButton *>(w))
        role = Role::radioButton;
    else if (qobject_cast<QAbstractButton *>(w))
        role = Role::button;
    else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w))
        role = Role::textField;
    else if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        role = Role::textArea;
    else if (qobject_cast<QLabel *>(w))
        role = Role::staticText;
    else if (qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QAbstractItemView *>(w))
        role = Role::scrollArea;
    else
        role = roleByAccessibility(w);
    return QString::fromLatin1(role);
}

bool hasRole(QWidget *w, const char *role) {
    return roleOf(w) == QLatin1String(role);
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
    // A text field answers its text, an empty one too, as the platform's fields do.
    if (TextFields::isTextField(w)) {
        value = TextFields::wholeText(*w).toStdString();
        return AXError::success;
    }
    if (const QVariant set = w->property(Property::value); set.isValid()) {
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
    if (auto *label = qobject_cast<QLabel *>(w))
        return Readings::text(shownText(*label), value);
    // A list of rows has no value of its own: the toolkit would answer its title for one.
    if (Readings::rowList(w))
        return AXError::noValue;
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w)) {
        if (QAccessibleValueInterface *v = iface->valueInterface()) {
            bool ok = false;
            const double d = v->currentValue().toDouble(&ok);
            if (ok) {
                value = d;
                return AXError::success;
            }
        }
        return Readings::text(iface->text(QAccessible::Value), value);
    }
    return AXError::noValue;
}

AXError selectedOf(QWidget *w, AXValue &value) {
    if (const QVariant set = w->property(Property::selected); set.isValid()) {
        value = set.toBool();
        return AXError::success;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w);
        button && button->isCheckable() && hasRole(w, Role::radioButton)) {
        value = button->isChecked();
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

// A slider's ends in the units of the value it shows.
std::pair<double, double> rangeOf(const QAbstractSlider &slider) {
    const QVariant low = slider.property(Property::minValue), high = slider.property(Property::maxValue);
    if (low.isValid() && high.isValid())
        return {low.toDouble(), high.toDouble()};
    return {double(slider.minimum()), double(slider.maximum())};
}

// Every scroll area around the control shows it, the innermost first, with the room Tab leaves
// around a control it scrolls to.
void bringIntoView(QWidget *w) {
    QWidget *inner = w;
    for (QWidget *outer = w->parentWidget(); outer && !inner->isWindow();
         inner = outer, outer = outer->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(outer); area && area->viewport() == inner)
            area->ensureWidgetVisible(w);
}

// Focus set by a screen reader moves as the keys move it: the focus ring shows and the control
// scrolls into view; a control of another of our windows brings that window forward with it.
AXError focus(QWidget *w, const AXValue &value) {
    const bool *wanted = std::get_if<bool>(&value);
    if (!wanted)
        return AXError::illegalArgument;
    if (w->focusPolicy() == Qt::NoFocus)
        return AXError::attributeUnsupported;
    if (!w->isVisible() || !w->isEnabled())
        return AXError::cannotComplete;
    if (!*wanted) {
        if (w->hasFocus())
            w->clearFocus();
        return AXError::success;
    }
    if (!w->isActiveWindow())
        w->activateWindow();
    w->setFocus(Qt::TabFocusReason);
    bringIntoView(w);
    return AXError::success;
}

// A slider takes a value within its range (a number: anything else is an illegal argument) at the
// nearest of its positions, as a drag that ends there would, unless it shows a value of its own,
// which it places itself.
AXError slide(QAbstractSlider &slider, const AXValue &value) {
    const auto [low, high] = rangeOf(slider);
    const double *wanted = std::get_if<double>(&value);
    if (!wanted || !(*wanted >= low && *wanted <= high))
        return AXError::illegalArgument;
    if (!slider.isVisible() || !slider.isEnabled())
        return AXError::cannotComplete;
    if (auto *own = dynamic_cast<Platform::ShownValueSlider *>(&slider))
        return own->setShownValue(*wanted) ? AXError::success : AXError::illegalArgument;
    const double share = high > low ? (*wanted - low) / (high - low) : 0;
    slider.setValue(slider.minimum() + int(std::lround(share * (slider.maximum() - slider.minimum()))));
    return AXError::success;
}

// A widget's context menu opens as the keyboard opens it (the Menu key), at the widget's centre. A
// widget whose policy gives it none answers that it has no such action.
AXError showMenu(QWidget *w) {
    const Qt::ContextMenuPolicy policy = w->contextMenuPolicy();
    if (policy == Qt::NoContextMenu || policy == Qt::PreventContextMenu ||
        (policy == Qt::ActionsContextMenu && w->actions().isEmpty()))
        return AXError::actionUnsupported;
    if (!w->isVisible() || !w->isEnabled())
        return AXError::cannotComplete;
    return Readings::later(w, [w] {
        const QPoint centre = w->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, w->mapToGlobal(centre));
        QCoreApplication::sendEvent(w, &request);
    });
}

} // namespace

AXElementRef ElementKinds::widget(pid_t pid, OwnProcessAccessibility::DesktopElement desktop, QWidget *widget,
                                  std::uint32_t window) {
    return std::make_shared<WidgetElement>(pid, std::move(desktop), widget, window);
}

AXElementRef ElementKinds::widget(const AccessibilityElement &from, QWidget *widget) {
    widget = Readings::menuStandsFor(widget);
    // A window is the desktop's too: the desktop answers what it keeps of it.
    const auto window =
        widget->isWindow() && from.desktop() ? static_cast<std::uint32_t>(widget->internalWinId()) : 0;
    return madeFrom<WidgetElement>(from, widget, window);
}

WidgetElement::WidgetElement(pid_t pid, DesktopElement desktop, QWidget *widget, std::uint32_t window)
    : AccessibilityElement(pid, std::move(desktop), widget, window) {}

AccessibilityElement::Control WidgetElement::control() const {
    return {widget(), nullptr, -1};
}

bool WidgetElement::sameAs(const AccessibilityElement &other) const {
    return static_cast<const WidgetElement &>(other).widget() == widget();
}

std::vector<AXElementRef> WidgetElement::children() {
    std::vector<AXElementRef> out;
    QWidget *w = widget();
    // An open menu's window is the menu: its children are the items of the menu it holds (a pop-up
    // list's rows, without the frame and scrollers the toolkit puts around its view).
    if (QWidget *menu = w->isWindow() ? Readings::menuOfWindow(w) : nullptr)
        w = menu;
    if (auto *open = qobject_cast<QMenu *>(w)) {
        for (QAction *a : open->actions())
            if (a->isVisible() && !a->isSeparator())
                out.push_back(ElementKinds::menuItem(*this, open, a));
        return out;
    }
    if (QComboBox *combo = Readings::comboOfList(w)) {
        const auto *list = qobject_cast<QListView *>(combo->view());
        for (int row = 0; row < combo->model()->rowCount(combo->rootModelIndex()); ++row) {
            const QModelIndex index =
                combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
            if ((list && list->isRowHidden(row)) ||
                index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                continue;
            out.push_back(ElementKinds::popUpRow(*this, combo->view(), row));
        }
        return out;
    }
    if (QAbstractItemView *list = Readings::rowList(w))
        return ElementKinds::listRows(*this, list);
    // Children are kept in stacking order, bottom first.
    for (QObject *o : w->children())
        if (auto *child = qobject_cast<QWidget *>(o);
            child && !child->isWindow() && child->isVisible() && !child->property(Property::ignored).toBool())
            out.push_back(ElementKinds::widget(*this, child));
    if (w->isWindow())
        for (QObject *o : w->children())
            if (auto *sheet = qobject_cast<QWidget *>(o);
                sheet && Readings::isSheet(sheet) && sheet->isVisible())
                out.push_back(ElementKinds::widget(*this, sheet));
    return out;
}

AXElementRef WidgetElement::parent() {
    QWidget *w = widget();
    if (!w->isWindow())
        return ElementKinds::widget(*this, w->parentWidget());
    if (Readings::isSheet(w))
        return ElementKinds::widget(*this, w->parentWidget()->window());
    auto top = ElementKinds::application(pid(), desktop());
    top->setMessagingTimeout(messagingTimeout());
    return top;
}

AXError WidgetElement::copyHere(const std::string &name, AXValue &value) {
    QWidget *w = widget();
    if (name == "AXRole")
        return Readings::text(roleOf(w), value);
    if (name == "AXSubrole") {
        const QVariant subrole = w->property(Property::subrole);
        return subrole.isValid() ? Readings::text(subrole.toString(), value) : AXError::attributeUnsupported;
    }
    if (name == "AXIdentifier") {
        // An open menu's window answers for the menu it holds, identifier included.
        QString identifier = w->property(Property::identifier).toString();
        if (QWidget *menu = w->isWindow() ? Readings::menuOfWindow(w) : nullptr; identifier.isEmpty() && menu)
            identifier = menu->property(Property::identifier).toString();
        return Readings::text(identifier, value);
    }
    if (name == "AXTitle") {
        QWidget *menu = Readings::menuOfWindow(w);
        return Readings::text(menu            ? Readings::titleOfMenu(*menu)
                              : w->isWindow() ? w->windowTitle()
                                              : accessibleName(w),
                              value);
    }
    if (name == "AXDescription")
        return Readings::text(accessibleDescription(w), value);
    if (name == "AXValue")
        return valueOf(w, value);
    if (TextFields::isTextField(w) && TextFields::answers(name))
        return TextFields::copy(*w, name, value);
    if (TextFields::isSelectableText(w) && TextFields::answers(name))
        return TextFields::copySelected(*w, name, value);
    if (name == "AXSelected")
        return selectedOf(w, value);
    if (name == "AXMenuItemMarkChar" && hasRole(w, Role::menuItem)) {
        AXValue shown;
        const double *number = valueOf(w, shown) == AXError::success ? std::get_if<double>(&shown) : nullptr;
        return Readings::markOf(number && *number == 1, value);
    }
    if (auto *slider = qobject_cast<QAbstractSlider *>(w);
        slider && (name == "AXMinValue" || name == "AXMaxValue")) {
        const auto [low, high] = rangeOf(*slider);
        value = name == "AXMinValue" ? low : high;
        return AXError::success;
    }
    // A list tells how many rows it holds without making them: a folder's may be a hundred thousand.
    if (QAbstractItemView *list = name == "AXRowCount" ? Readings::rowList(w) : nullptr) {
        value = double(list->model()->rowCount(list->rootIndex()));
        return AXError::success;
    }
    if (name == "AXEnabled") {
        value = w->isEnabled();
        return AXError::success;
    }
    if (name == "AXFocused" && !w->isWindow()) {
        value = w->hasFocus();
        return AXError::success;
    }
    return Readings::frameOf(*w, name, value);
}

// A control takes the focus, a slider its value and a text field its text and its selection;
// nothing else is written, and nothing of a window.
AXError WidgetElement::setHere(const std::string &name, const AXValue &value) {
    QWidget *w = widget();
    if (w->isWindow())
        return AXError::attributeUnsupported;
    if (name == "AXFocused")
        return focus(w, value);
    if (name == "AXSelectedTextRange" && TextFields::isTextField(w))
        return TextFields::select(*w, value);
    if (name != "AXValue")
        return AXError::attributeUnsupported;
    if (auto *slider = qobject_cast<QAbstractSlider *>(w))
        return slide(*slider, value);
    return TextFields::isTextField(w) ? TextFields::type(*w, value) : AXError::attributeUnsupported;
}

// AXIncrement and AXDecrement move a slider by one step of its keyboard, as an arrow key does;
// AXScrollToVisible scrolls every scroll area around the control until it shows.
AXError WidgetElement::performHere(const std::string &action) {
    if (action == "AXPress")
        return press();
    if (action == "AXShowMenu")
        return showMenu(widget());
    if (action == "AXScrollToVisible") {
        if (!widget()->isVisible())
            return AXError::cannotComplete;
        bringIntoView(widget());
        return AXError::success;
    }
    auto *slider = qobject_cast<QAbstractSlider *>(widget());
    if (!slider || (action != "AXIncrement" && action != "AXDecrement"))
        return AXError::actionUnsupported;
    if (!slider->isVisible() || !slider->isEnabled())
        return AXError::cannotComplete;
    slider->triggerAction(action == "AXIncrement" ? QAbstractSlider::SliderSingleStepAdd
                                                  : QAbstractSlider::SliderSingleStepSub);
    return AXError::success;
}

// A press is answered at once and then clicks, as a user's click would (see `later`); whatever the
// click deletes goes on the deferred-delete queue (Qt's own close and delete-on-close do), so this
// element stays safe.
AXError WidgetElement::press() {
    // A pop-up list opens, as a press on a pop-up button does.
    if (auto *list = qobject_cast<QComboBox *>(widget())) {
        if (!list->isVisible() || !list->isEnabled())
            return AXError::cannotComplete;
        return Readings::later(list, [list] {
            Readings::focusForPress(*list);
            list->showPopup();
        });
    }
    auto *button = qobject_cast<QAbstractButton *>(widget());
    if (!button)
        return AXError::actionUnsupported;
    if (!button->isVisible() || !button->isEnabled())
        return AXError::cannotComplete;
    return Readings::later(button, [button] {
        Readings::focusForPress(*button);
        button->click();
    });
}

} // namespace Platform::Simulated
