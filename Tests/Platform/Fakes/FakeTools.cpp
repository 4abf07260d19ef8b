#include "Platform/Fakes/FakeTools.h"

namespace PlatformFakes {

Platform::ToolResult FakeTools::answer(const std::string &executable,
                                       const std::vector<std::string> &arguments,
                                       std::optional<Platform::ToolLimits> limits) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        runs_.push_back({executable, arguments, false, limits});
        const auto it = handlers_.find(executable);
        if (it != handlers_.end())
            handler = it->second;
    }
    return handler ? handler(arguments) : Platform::ToolResult{};
}

QCoro::Task<Platform::ToolResult> FakeTools::run(std::string executable, std::vector<std::string> arguments) {
    co_return answer(executable, arguments);
}

QCoro::Task<Platform::ToolResult> FakeTools::runLimited(std::string executable,
                                                        std::vector<std::string> arguments,
                                                        Platform::ToolLimits limits) {
    co_return answer(executable, arguments, limits);
}

Platform::ToolResult FakeTools::runBlocking(const std::string &executable,
                                            const std::vector<std::string> &arguments,
                                            Platform::ToolLimits limits) {
    return answer(executable, arguments, limits);
}

bool FakeTools::startDetached(const std::string &executable, const std::vector<std::string> &arguments) {
    std::lock_guard lock(mutex_);
    runs_.push_back({executable, arguments, true, std::nullopt});
    return !detachedStartsFail;
}

void FakeTools::script(const std::string &executable, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[executable] = std::move(handler);
}

void FakeTools::script(const std::string &executable, Platform::ToolResult result) {
    script(executable, [result](const std::vector<std::string> &) { return result; });
}

std::vector<FakeTools::Run> FakeTools::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

void FakeTools::clearRuns() {
    std::lock_guard lock(mutex_);
    runs_.clear();
}

} // namespace PlatformFakes
