/*
 * Answers accessibility queries about the program as a whole, as the parentless root of its
 * element tree. Its children are gathered from Qt's live widgets on each call and put in the
 * desktop's stacking order when that can be read, so no list is kept between calls. Windows and
 * the focused widget become elements through ElementKinds, made from this element.
 */
#include "Platform/SimDesktop/Qt/ApplicationElement.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityReadings.h"
#include "Platform/SimDesktop/Qt/ElementKinds.h"
#include "Platform/SimDesktop/Qt/OpenMenuFocus.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Client/Client.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>

namespace Platform::Simulated {

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
namespace Readings = AccessibilityReadings;

namespace {

// The windows the tree lists at its top: sheets hang below their parent, Qt's help tips are no part
// of it. A window of the tool-tip type that the program shows itself (a panel above the others) is.
bool listedWindow(const QWidget *w) {
    // A covered or minimised window still counts as visible in Qt, so it is listed; a hidden one
    // is not. QTipLabel is private to Qt, hence the test by class name.
    return w->isWindow() && w->isVisible() && !Readings::isSheet(w) && !w->inherits("QTipLabel") &&
           w->windowType() != Qt::Desktop;
}

// Our top-level windows front to back: as the desktop orders them when there is one, else the
// most recently created first.
std::vector<QWidget *> windowsFrontToBack(pid_t pid) {
    std::vector<QWidget *> windows;
    // A widget that has no native window yet matches no handle and is left out.
    for (QWindow *handle : QGuiApplication::topLevelWindows()) // creation order
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == handle && listedWindow(w))
                windows.insert(windows.begin(), w);
    std::map<WId, std::size_t> rank;
    if (SimDesktopQt::WindowSystem *system = SimDesktopQt::WindowSystem::instance()) {
        // The first record gets rank 0, and a repeated id keeps its first rank. If the query
        // throws, the ranks stay empty and the newest-first order stands.
        try {
            for (const auto &record : system->client().windows(pid))
                rank.emplace(record.windowId, rank.size());
        } catch (const std::exception &) {
        }
    }
    if (!rank.empty())
        std::stable_sort(windows.begin(), windows.end(), [&](QWidget *a, QWidget *b) {
            // internalWinId() reads the id without creating a native window, as winId() would.
            // With records 7 and 4 ranked 0 and 1, an unlisted window 9 gets 2 and goes last;
            // several such tie, and the stable sort keeps them newest first.
            auto ra = rank.find(a->internalWinId()), rb = rank.find(b->internalWinId());
            return (ra == rank.end() ? rank.size() : ra->second) <
                   (rb == rank.end() ? rank.size() : rb->second);
        });
    return windows;
}

} // namespace

AXElementRef ElementKinds::application(pid_t pid, OwnProcessAccessibility::DesktopElement desktop) {
    return std::make_shared<ApplicationElement>(pid, std::move(desktop));
}

ApplicationElement::ApplicationElement(pid_t pid, DesktopElement desktop)
    : AccessibilityElement(pid, std::move(desktop), nullptr, 0) {}

std::optional<Platform::AXElement::DesktopIdentity> ApplicationElement::desktopIdentity() const {
    return DesktopIdentity{pid(), 0};
}

std::vector<AXElementRef> ApplicationElement::children() {
    std::vector<AXElementRef> out;
    for (QWidget *w : windowsFrontToBack(pid()))
        out.push_back(ElementKinds::widget(*this, w));
    return out;
}

AXError ApplicationElement::copyHere(const std::string &name, AXValue &value) {
    if (name == "AXRole")
        return Readings::text(QString::fromLatin1(Platform::AccessibilityRoles::application), value);
    if (name == "AXTitle")
        return Readings::text(QGuiApplication::applicationDisplayName(), value);
    if (name == "AXFocusedUIElement") {
        // An open menu's answer goes ahead of the widget holding Qt's focus.
        if (auto inMenu = focusInOpenMenu(*this)) {
            value = std::move(inMenu);
            return AXError::success;
        }
        QWidget *focus = QApplication::focusWidget();
        // No focused widget is an empty attribute, not an unsupported one.
        if (!focus)
            return AXError::noValue;
        value = ElementKinds::widget(*this, focus);
        return AXError::success;
    }
    return name == "AXIdentifier" ? AXError::noValue : AXError::attributeUnsupported;
}

} // namespace Platform::Simulated
