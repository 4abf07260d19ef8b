/*
 * Holds the scripted elements in one map keyed by pid and window number, where 0 stands for the
 * application itself. Elements call back into trusted(), exists() and effectiveTimeout() on every
 * request, so revoking trust or closing a window affects references handed out earlier.
 */
#include "Platform/Fakes/FakeAccessibility.h"

#include "Platform/Fakes/FakeTrust.h"

namespace PlatformFakes {

using Platform::AXElementRef;

AXElementRef FakeAccessibility::applicationElement(pid_t pid) {
    if (auto scripted = element(pid, 0))
        return scripted;
    // This element is not stored: each call makes a new one, and its requests fail with
    // cannotComplete until the pid is scripted.
    return std::make_shared<FakeAXElement>(*this, pid, 0);
}

// The system-wide element belongs to no application, as on the desktop.
AXElementRef FakeAccessibility::systemWideElement() {
    return std::make_shared<FakeAXElement>(*this, -1, 0);
}

FakeAXElement &FakeAccessibility::addApplication(pid_t pid, const std::string &title) {
    auto &app = elements_[{pid, 0}];
    // A repeated call returns the existing element as it stands and ignores the title, which lets
    // addWindow() call this freely.
    if (!app) {
        app = std::make_shared<FakeAXElement>(*this, pid, 0);
        app->set("AXRole", std::string("AXApplication"));
        app->set("AXTitle", title);
        app->set("AXWindows", std::vector<AXElementRef>{});
        app->set("AXEnhancedUserInterface", false);
    }
    return *app;
}

FakeAXElement &FakeAccessibility::addWindow(pid_t pid, std::uint32_t number, SystemValues::TopLeftRect frame,
                                            const std::string &title) {
    FakeAXElement &app = addApplication(pid);
    auto window = std::make_shared<FakeAXElement>(*this, pid, number);
    window->set("AXRole", std::string("AXWindow"));
    window->set("AXSubrole", std::string("AXStandardWindow"));
    window->set("AXTitle", title);
    window->set("AXPosition", SystemValues::Point{frame.x, frame.y});
    window->set("AXSize", Platform::Size{frame.width, frame.height});
    window->set("AXMinimized", false);
    window->set("AXFullScreen", false);
    elements_[{pid, number}] = window;
    // value() gives read-only access, so the list is copied, extended and set again. AXWindows
    // must still hold a list of elements here.
    auto windows = std::get<std::vector<AXElementRef>>(*app.value("AXWindows"));
    windows.push_back(window);
    app.set("AXWindows", windows);
    // Presence decides, so a second window does not take the focus from the first.
    if (!app.value("AXFocusedWindow"))
        app.set("AXFocusedWindow", AXElementRef(window));
    if (!app.value("AXMainWindow"))
        app.set("AXMainWindow", AXElementRef(window));
    return *window;
}

std::shared_ptr<FakeAXElement> FakeAccessibility::element(pid_t pid, std::uint32_t window) const {
    auto it = elements_.find({pid, window});
    return it == elements_.end() ? nullptr : it->second;
}

void FakeAccessibility::closeWindow(pid_t pid, std::uint32_t number) {
    closed_.insert({pid, number});
}

bool FakeAccessibility::trusted() const {
    return trust_.isProcessTrusted();
}

bool FakeAccessibility::exists(pid_t pid, std::uint32_t window) const {
    // Closed windows stay in elements_, so they are ruled out through closed_.
    return elements_.contains({pid, 0}) && !closed_.contains({pid, window});
}

} // namespace PlatformFakes
