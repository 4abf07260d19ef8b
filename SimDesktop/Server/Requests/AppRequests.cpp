/*
 * Builds the table of request handlers for apps, launching and windows. Each entry pairs an op
 * with a name, a text describing its arguments, a flag and a lambda. A typical handler decodes its
 * JSON through a Requests type, calls Apps and sends the result back through Connections under the
 * request's id; a refused request leaves the handler as an exception. The lambdas capture Apps,
 * Router, SessionPaths, Connections and FileAnswers by reference, so these objects must outlive
 * the table. Icon reading is the exception to the direct path: it runs as a job of FileAnswers and
 * replies from a second step.
 */
#include "SimDesktop/Server/Requests/AppRequests.h"

#include "SimDesktop/Protocol/StatusBarMessages.h"
#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/FileAnswers.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Icons.h"
#include "SimDesktop/Server/Model/Opening.h"
#include "SimDesktop/Server/Requests/RequestMessages.h"
#include "SimDesktop/Server/System/SessionPaths.h"

namespace SimDesktop::AppRequests {

namespace {

using Args = nlohmann::json;

// Handlers that act on the caller's own app call this first. It also guarantees that a following
// apps.byPid(c.pid) is not null, which DockTileImage relies on when it dereferences the result.
void needApp(Apps &apps, const Connection &c) {
    if (!apps.byPid(c.pid))
        throw std::domain_error("the process has not registered as an application");
}

// The control tool may change any window; an application only its own.
pid_t requester(const Connection &c) {
    // Apps receives 0 in place of a pid for the control role, so updateWindow and closeWindow can
    // tell it from an owner.
    return c.role == Connection::Role::Control ? 0 : c.pid;
}

// Shared handler for the verbs that take one pid and return a bool. The member pointer selects the
// Apps method, so Hide and Terminate differ only in the arguments given here. The pid comes from
// the request, not from the connection, so the target may be another app.
Request verbRequest(Apps &apps, Connections &connections, Op op, const char *name,
                    bool (Apps::*action)(pid_t)) {
    return {op, name, "{pid}", false,
            [&apps, &connections, action](Connection &c, std::uint32_t id, const Args &args) {
                connections.reply(c, id, {{"accepted", (apps.*action)(Requests::Pid::decode(args).pid)}});
            }};
}

Request registerApp(Apps &apps, Connections &connections) {
    return {Op::RegisterApp, "RegisterApp", "{bundleId, name?, activationPolicy?, bundlePath?}", false,
            [&apps, &connections](Connection &c, std::uint32_t id, const Args &args) {
                // The role is checked before the registry is touched, so a refused connection
                // leaves no entry behind.
                if (c.role != Connection::Role::App)
                    throw std::domain_error("only an app connection registers an application");
                AppEntry &a = apps.registerApp(c, args);
                c.trustGeneration = ~std::uint64_t{0}; // its bundle identity may have changed
                connections.reply(c, id, apps.record(a));
            }};
}

std::vector<Request> registryRequests(Apps &apps, Connections &connections) {
    return {
        registerApp(apps, connections),
        {Op::Apps, "Apps", "{bundleId?}", true,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             const std::string bundle = Requests::AppsQuery::decode(args).bundleId;
             nlohmann::json out = nlohmann::json::array();
             // An empty bundleId matches every app; otherwise the comparison is exact and several
             // instances with the same id are all listed. With no match the reply is an empty
             // array, not an error.
             for (const auto &a : apps.all())
                 if (bundle.empty() || a.bundleId == bundle)
                     out.push_back(apps.record(a));
             connections.reply(c, id, out);
         }},
        {Op::FrontApp, "FrontApp", "{}", true,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &) {
             connections.reply(c, id, apps.frontRecord());
         }},
        {Op::AppInfo, "AppInfo", "{pid}", true,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             connections.reply(c, id, apps.recordOf(Requests::Pid::decode(args).pid));
         }},
        {Op::Activate, "Activate", "{pid, ignoringOtherApps}", false,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             const auto r = Requests::Activate::decode(args);
             // This local hides the requester() function and follows a different rule: only an App
             // connection passes its pid, and every other role passes 0, not just Control.
             const pid_t requester = c.role == Connection::Role::App ? c.pid : 0;
             connections.reply(c, id,
                               {{"accepted", apps.requestActivation(r.pid, r.ignoringOtherApps, requester)}});
         }},
        verbRequest(apps, connections, Op::Hide, "Hide", &Apps::hide),
        verbRequest(apps, connections, Op::Unhide, "Unhide", &Apps::unhide),
        verbRequest(apps, connections, Op::Terminate, "Terminate", &Apps::terminate),
        verbRequest(apps, connections, Op::ForceTerminate, "ForceTerminate", &Apps::forceTerminate),
        {Op::SetActivationPolicy, "SetActivationPolicy", "{policy}", false,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             // The policy is set on the caller's own pid; the request has no field for naming
             // another app.
             needApp(apps, c);
             connections.reply(
                 c, id,
                 {{"accepted", apps.setPolicy(c.pid, Requests::ActivationPolicy::decode(args).policy)}});
         }},
        {Op::DockTileImage, "DockTileImage", "{image}", false,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             needApp(apps, c);
             std::string image;
             // The key itself must be there, since at() throws when it is missing. A JSON null
             // skips the block and leaves the string empty, which clears the stored tile image.
             if (const auto &value = args.at("image"); !value.is_null()) {
                 // get_binary throws on anything but a binary value, so text is refused before the
                 // format check. As the entry is written only after both checks, a refused image
                 // leaves the previous one in place.
                 const auto &bytes = value.get_binary();
                 image.assign(bytes.begin(), bytes.end());
                 if (!StatusBarWire::looksLikeTileImage(image))
                     throw std::invalid_argument("the Dock tile image is not a PNG file of at most 640 KiB");
             }
             apps.byPid(c.pid)->tileImage = std::move(image);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::FinishedLaunching, "FinishedLaunching", "{}", false,
         [&apps](Connection &c, std::uint32_t, const Args &) { apps.finishedLaunching(c.pid); }},
    };
}

// Read on a thread of the file answers; the reply goes to the asker if it is still connected.
FileAnswers::Then iconAnswer(Connections &connections, std::uint64_t token, std::uint32_t id,
                             const Icons &icons, const std::string &path) {
    // Exactly one outcome is carried to the second step: the icon, or the text of the exception.
    // Catching here keeps a read error inside the job, so that the asker can be told of it.
    nlohmann::json icon;
    std::string failure;
    try {
        icon = icons.forFile(path);
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // The result is moved into the returned step, because the locals are gone by the time it runs.
    return [&connections, token, id, icon = std::move(icon), failure = std::move(failure)] {
        // The connection is looked up by token only now, since it may have closed during the read;
        // a pointer taken earlier could dangle.
        Connection *asker = connections.connection(token);
        if (!asker)
            return;
        if (failure.empty())
            connections.reply(*asker, id, icon);
        else
            connections.fail(*asker, id, ErrorCode::Failed, failure);
    };
}

// Launch sends no reply itself: it hands the connection and the id to apps.launch. The other
// handlers here reply directly, apart from IconForFile, whose answer comes later.
std::vector<Request> launchingRequests(Apps &apps, const SessionPaths &paths, Connections &connections,
                                       FileAnswers &answers) {
    return {
        {Op::Launch, "Launch", "{bundlePath, activates, createsNewInstance, arguments?, environment?}", false,
         [&apps](Connection &c, std::uint32_t id, const Args &args) { apps.launch(c, id, args); }},
        {Op::OpenURL, "OpenURL", "{url, reveal?}", false,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             // The caller's pid goes along with the URL, so the opening code knows who asked.
             const auto r = Requests::OpenURL::decode(args);
             connections.reply(c, id, {{"opened", apps.opening().open(r.url, r.reveal, c.pid)}});
         }},
        {Op::LookupBundle, "LookupBundle", "{bundleId}", true,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             // An unknown bundle is a normal answer, a JSON null, and not a failure.
             auto path = apps.lookupBundle(Requests::BundleId::decode(args).bundleId);
             connections.reply(c, id,
                               path ? nlohmann::json{{"path", path->string()}} : nlohmann::json(nullptr));
         }},
        {Op::IconForFile, "IconForFile", "{path}", true,
         [&paths, &connections, &answers](Connection &c, std::uint32_t id, const Args &args) {
             std::string path = Requests::Path::decode(args).path;
             // The job may run after this handler has returned, so the root, path, token and id
             // are copied and the Connection is not captured. Icons is constructed inside the job,
             // so no Icons object is shared between threads.
             answers.run(path, [root = paths.root(), path, token = c.token, id, &connections] {
                 return iconAnswer(connections, token, id, Icons(root), path);
             });
         }},
    };
}

std::vector<Request> windowsRequests(Apps &apps, Router &router, Connections &connections) {
    return {
        {Op::CreateWindow, "CreateWindow", "{frame, level, clickThrough?, title?} -> {windowId, frame}",
         false,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             // Must come before createWindow, so that a window is not made for a process without
             // an app entry.
             needApp(apps, c);
             // createWindow returns an id, which is looked up again to read the record as it
             // stands after creation.
             const WindowEntry &w = *apps.window(apps.createWindow(c.pid, args));
             // The frame it got, which the desktop may have corrected.
             connections.reply(c, id, {{"windowId", w.id}, {"frame", {w.x, w.y, w.width, w.height}}});
         }},
        {Op::UpdateWindow, "UpdateWindow", "{windowId, frame?, level?, visible?, clickThrough?}", false,
         [&apps, &router, &connections](Connection &c, std::uint32_t id, const Args &args) {
             // Decoded before the update, so a missing or malformed windowId throws before
             // anything has changed.
             const std::uint32_t windowId = Requests::WindowId::decode(args).windowId;
             apps.updateWindow(requester(c), args);
             // The grabs see the window after its update, along with the same raw arguments. The
             // lookup is repeated because the id may have no record at this point; the grab step
             // is then skipped and the reply still goes out.
             if (WindowEntry *w = apps.window(windowId))
                 router.grabs().request(*w, args);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::CloseWindow, "CloseWindow", "{windowId}", false,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             // requester() limits an app to its own pid here as in UpdateWindow, while the control
             // role passes 0.
             apps.closeWindow(requester(c), Requests::WindowId::decode(args).windowId);
             connections.reply(c, id, Requests::Empty);
         }},
        {Op::Windows, "Windows", "{pid?}", true,
         [&connections, &apps](Connection &c, std::uint32_t id, const Args &args) {
             connections.reply(c, id, apps.windowList(Requests::WindowsQuery::decode(args).pid));
         }},
    };
}

} // namespace

std::vector<Request> requests(Apps &apps, Router &router, const SessionPaths &paths, Connections &connections,
                              FileAnswers &answers) {
    // The three groups are joined in a fixed order: registry, launching, windows. Entries are
    // moved out of the temporary vectors, which live until their loop ends.
    std::vector<Request> all = registryRequests(apps, connections);
    for (auto &request : launchingRequests(apps, paths, connections, answers))
        all.push_back(std::move(request));
    for (auto &request : windowsRequests(apps, router, connections))
        all.push_back(std::move(request));
    return all;
}

} // namespace SimDesktop::AppRequests
