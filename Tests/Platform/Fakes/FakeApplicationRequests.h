#pragma once

#include "Platform/ApplicationRequests.h"

#include <map>
#include <memory>

namespace PlatformFakes {

class FakeDesktop;

// The system's requests to this application within the fake: `requestQuit` and `openDocuments`
// reach the observers on the desktop's next settle. A quit nobody observes would end the event
// loop; the fake counts it instead.
class FakeApplicationRequests : public Platform::ApplicationRequests {
public:
    explicit FakeApplicationRequests(FakeDesktop &desktop) : desktop_(desktop) {}

    Platform::Subscription observeQuit(std::function<void()> handler) override;
    Platform::Subscription
    observeOpenDocuments(std::function<void(const std::vector<std::string> &)> handler) override;

    // ---- scripting ----
    void requestQuit();
    void openDocuments(std::vector<std::string> urls);
    // Quits that found no observer: the loop would have ended.
    int loopEndings() const { return loopEndings_; }

private:
    template <typename Handler> using Observers = std::map<int, Handler>;

    FakeDesktop &desktop_;
    std::shared_ptr<Observers<std::function<void()>>> quit_ =
        std::make_shared<Observers<std::function<void()>>>();
    std::shared_ptr<Observers<std::function<void(const std::vector<std::string> &)>>> documents_ =
        std::make_shared<Observers<std::function<void(const std::vector<std::string> &)>>>();
    int next_ = 0;
    int loopEndings_ = 0;
};

} // namespace PlatformFakes
