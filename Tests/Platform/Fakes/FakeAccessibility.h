#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Fakes/FakeAXElement.h"
#include "SystemValues/TopLeftRect.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace PlatformFakes {

class FakeTrust;

// The Accessibility interface within the fake: applications and their windows are scripted
// elements (`FakeAXElement`), handed out as the same object every time so that a test scripts
// the element the code under test holds. As on the desktop, an element of a pid that is no
// scripted application cannot complete, a closed window is invalid, an untrusted process gets
// "API disabled" for everything, and a time-out of 0 means the default (6 s unless set).
class FakeAccessibility : public Platform::Accessibility {
public:
    explicit FakeAccessibility(FakeTrust &trust) : trust_(trust) {}

    Platform::AXElementRef applicationElement(pid_t pid) override;
    Platform::AXElementRef systemWideElement() override;

    // ---- scripting ----
    // The application's element, scripted from then on (AXRole "AXApplication", no windows).
    FakeAXElement &addApplication(pid_t pid, const std::string &title = {});
    // A window of a scripted application: AXRole, AXSubrole, AXTitle, AXPosition, AXSize,
    // AXMinimized and AXFullScreen false, listed last in the app's AXWindows; the first window
    // becomes the app's AXFocusedWindow and AXMainWindow.
    FakeAXElement &addWindow(pid_t pid, std::uint32_t number, SystemValues::TopLeftRect frame,
                             const std::string &title = "Window");
    std::shared_ptr<FakeAXElement> element(pid_t pid, std::uint32_t window) const;
    // Closes a window: its element stays and answers "invalid element".
    void closeWindow(pid_t pid, std::uint32_t number);
    void setDefaultMessagingTimeout(double seconds) { defaultTimeout_ = seconds; }

    // ---- what elements ask ----
    double effectiveTimeout(float elementTimeout) const {
        return elementTimeout > 0 ? elementTimeout : defaultTimeout_;
    }
    bool trusted() const;
    bool exists(pid_t pid, std::uint32_t window) const;

private:
    FakeTrust &trust_;
    double defaultTimeout_ = 6.0;
    std::map<std::pair<pid_t, std::uint32_t>, std::shared_ptr<FakeAXElement>> elements_;
    std::set<std::pair<pid_t, std::uint32_t>> closed_;
};

} // namespace PlatformFakes
