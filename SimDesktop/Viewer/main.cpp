// simdesk-viewer: shows a simulated desktop session and sends host input to it.
//   simdesk-viewer [--session <app socket>] [--screenshot <file.png>] [--scale 1|2] [--pointer]
//                  [--swap-control-super]
// Without a host display, or with --screenshot, it writes one composite image and exits.
#include "Compositor.h"
#include "ViewerWindow.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "SimDesktop/Frames/FrameExport.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns 1, the exit status of a failed run, so that `main` can report and leave in one `return
// fail(...)`.
int fail(const std::string &message) {
    std::fprintf(stderr, "simdesk-viewer: %s\n", message.c_str());
    return 1;
}

// A non-empty QT_QPA_PLATFORM decides alone: "offscreen" means no display even with DISPLAY set,
// and "xcb" means one even without it. An empty value counts as unset.
bool hostDisplay() {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return std::string(platform) != "offscreen" && std::string(platform) != "minimal";
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socket, screenshot;
    double scale = 1;
    bool pointer = false, swap = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Advancing `i` keeps the loop from reading the value as an option. An option at the very
        // end gets an empty string, so a trailing `--scale` gives 1 and a trailing `--screenshot`
        // is as if not given.
        auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (a == "--session")
            socket = value();
        else if (a == "--screenshot")
            screenshot = value();
        else if (a == "--scale")
            scale = value() == "2" ? 2 : 1;
        else if (a == "--pointer")
            pointer = true;
        else if (a == "--swap-control-super")
            swap = true;
        else
            return fail("unknown argument " + a);
    }
    // The environment is only the fallback: a non-empty `--session` wins.
    if (socket.empty())
        if (const char *env = std::getenv("SIMDESK_SOCKET"))
            socket = env;
    if (socket.empty())
        return fail("no session (set SIMDESK_SOCKET or pass --session <socket>)");
    // Qt warns on every start without a runtime folder; a shell may have none, the session has one.
    if (!std::getenv("XDG_RUNTIME_DIR"))
        ::setenv("XDG_RUNTIME_DIR", SimDesktop::ServerProcess::programsFolder(socket).c_str(), 1);
    const bool interactive = screenshot.empty() && hostDisplay();
    if (!interactive && screenshot.empty())
        return fail("no display to show the session on; use --screenshot <file.png>");

    // Declared outside the `try` because the compositor and the window are built from it and must
    // be destroyed before it.
    std::unique_ptr<SimDesktop::Client> control;
    try {
        SimDesktop::Client::Options options;
        // The control socket is the sibling of the app socket: `/run/s/app` gives
        // `/run/s/control`.
        options.socketPath = (std::filesystem::path(socket).parent_path() / "control").string();
        options.role = SimDesktop::Role::Control;
        options.autoStart = false;
        control = std::make_unique<SimDesktop::Client>(options);
    } catch (const std::exception &e) {
        return fail(std::string("the session is not reachable: ") + e.what());
    }
    SimDesktopViewer::Compositor compositor(*control, SimDesktopFrames::FrameExport::folder(socket));

    if (!interactive) {
        // Fonts and painting need an application object, not a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt picks its platform plugin while this object is constructed, so the variable has to be
        // set before it.
        QGuiApplication app(argc, argv);
        try {
            const QImage image = compositor.render(scale, pointer);
            // The format is explicit, so the file is a PNG whatever its extension.
            if (!image.save(QString::fromStdString(screenshot), "PNG"))
                return fail("could not write " + screenshot);
        } catch (const SimDesktop::ClientError &e) {
            // The connection made above can still fail while the image is being rendered.
            return fail(std::string("the session is not reachable: ") + e.what());
        } catch (const std::length_error &e) {
            return fail(e.what());
        }
        return 0;
    }
    // Qt needs the application object before the window exists and until it is gone; this order of
    // declaration gives both.
    QApplication app(argc, argv);
    SimDesktopViewer::ViewerWindow window(*control, compositor, swap);
    window.show();
    return app.exec();
}
