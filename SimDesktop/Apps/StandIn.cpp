// A stand-in application: finds its bundle from its own executable (X.app/Contents/MacOS/<exe>),
// registers under the bundle's identifier, shows its windows and quits when asked.
// As "com.apple.finder" it reads CreateDesktop at start and reports whether desktop icons show.
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/Bundle.h"

#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path ownExecutable(const char *argv0) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::filesystem::path self = n > 0 ? std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))) : "";
    // A hard-linked copy reports its own path; a symlinked one its target, so argv[0] is the fallback.
    if (SimDesktop::Bundle::enclosingBundle(self))
        return self;
    return argv0;
}

bool desktopIconsVisible(SimDesktop::Client &client) {
    auto v = client.readPreference("com.apple.finder", "CreateDesktop");
    if (!v)
        return true;
    if (auto b = v->get<bool>())
        return *b;
    if (auto i = v->get<std::int64_t>())
        return *i != 0;
    if (auto s = v->get<std::string>())
        return *s == "1" || *s == "YES" || *s == "true";
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int windows = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--windows")
            windows = std::atoi(argv[i + 1]);
    try {
        auto folder = SimDesktop::Bundle::enclosingBundle(ownExecutable(argv[0]));
        if (!folder) {
            std::cerr << "simdesk-standin: not inside an application bundle\n";
            return 1;
        }
        SimDesktop::Bundle bundle = SimDesktop::Bundle::open(*folder, false);
        SimDesktop::Client::Options options;
        options.bundleId = bundle.identifier;
        options.autoStart = false;
        SimDesktop::Client client(options);

        std::mutex m;
        std::condition_variable cv;
        bool quit = false;
        client.setAppCommandHandler([&](const SimDesktop::AppCommand &command) {
            if (command.command == "quit") {
                std::lock_guard lock(m);
                quit = true;
                cv.notify_all();
            }
        });
        client.setConnectionLostHandler([&] {
            std::lock_guard lock(m);
            quit = true;
            cv.notify_all();
        });

        nlohmann::json state = nlohmann::json::object();
        bool isFinder = bundle.identifier == "com.apple.finder";
        if (isFinder)
            state["desktopIconsVisible"] = desktopIconsVisible(client);
        auto displays = client.displays();
        SimDesktop::Rect area = displays.empty() ? SimDesktop::Rect{0, 25, 1440, 811} : displays[0].cgVisibleFrame;
        // Finder never brings itself forward: a restart must not take the front from the user's app.
        nlohmann::json registration = {{"bundleId", bundle.identifier}, {"state", state}};
        if (isFinder)
            registration["activate"] = false;
        client.request(SimDesktop::Op::RegisterApp, registration);
        if (isFinder && state["desktopIconsVisible"].get<bool>()) {
            // The desktop icons: the whole primary display, at the desktop-icon level.
            SimDesktop::Rect screen = displays.empty() ? SimDesktop::Rect{0, 0, 1440, 900} : displays[0].cgFrame;
            client.request(SimDesktop::Op::CreateWindow, {{"frame", screen.toJson()},
                                                          {"level", -2147483603},
                                                          {"title", ""},
                                                          {"canBecomeKey", false},
                                                          {"canBecomeMain", false},
                                                          {"accessibilityLabel", "desktop"}});
        }
        for (int i = 0; i < windows; ++i)
            client.createWindow({area.x + 80 + 30 * i, area.y + 60 + 30 * i, 800, 500}, 0, false,
                                isFinder ? "访达" : bundle.name);
        client.finishedLaunching();

        std::unique_lock lock(m);
        cv.wait(lock, [&] { return quit; });
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "simdesk-standin: " << e.what() << "\n";
        return 1;
    }
}
