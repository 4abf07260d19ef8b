/*
 * Turns workspace operations into requests on a shared `ClientConnection` and decodes the JSON
 * answers into records, flags or strings. Two pieces of state outlive a call: the last accepted
 * registration, which a restore step sends again after a reconnect, and an optional table of
 * running applications. Once `keepTable` was called, `runningApps` and `runningApp` go through
 * `readyTable` and read that table; until then they ask the desktop. The table is filled and
 * updated in the connection's callbacks, so a caller on another thread waits for the fill through
 * a future.
 */
#include "SimDesktop/Client/ApplicationsClient.h"

#include <condition_variable>
#include <future>
#include <mutex>

namespace SimDesktop {

namespace {

// An answer that is no object, or has no pid, means "no such application" and not an error. That
// is how `launch` comes to report neither an application nor an error.
std::optional<AppRecord> optionalApp(const nlohmann::json &j) {
    if (!j.is_object() || !j.contains("pid"))
        return std::nullopt;
    return AppRecord::fromJson(j);
}

bool accepted(const nlohmann::json &j) {
    return j.value("accepted", false);
}

} // namespace

ApplicationsClient::ApplicationsClient(ClientConnection &connection) : connection_(connection) {
    // Registration goes first, so the list asked for afterwards is requested by a process that has
    // registered again.
    connection_.addRestoreStep([this] {
        std::optional<nlohmann::json> registration;
        {
            // Copied under the lock and sent after it is released, so `registerApp` and
            // `setActivationPolicy` on other threads are not held up by a round trip.
            std::lock_guard lock(registrationMutex_);
            registration = registration_;
        }
        if (registration)
            connection_.request(Op::RegisterApp, *registration);
        if (keepsTable_) {
            // Forgetting comes before the request: if the fill fails, `filled()` stays false and
            // the next read asks again instead of returning records from the old connection.
            table_.forget();
            try {
                fillTable();
            } catch (const ClientError &) {
                // Asked for again at the next read; the other areas' steps still run.
            }
        }
    });
}

void ApplicationsClient::keepTable() {
    // The exchange lets one caller through, even when several threads call at once. The flag stays
    // set if the fill below throws, which is what lets `readyTable` retry later.
    if (keepsTable_.exchange(true))
        return;
    // Installed before the list is requested, so that a notice arriving between the two is not
    // lost.
    connection_.setApplicationNewsHandler(
        [this](const std::string &notice, const AppRecord &app) { table_.apply(notice, app); });
    fillTable();
}

void ApplicationsClient::fillTable() {
    // Shared with the callback, which fulfils the promise on whichever thread the connection runs
    // it.
    auto filled = std::make_shared<std::promise<std::optional<ClientError>>>();
    auto outcome = filled->get_future();
    connection_.requestAsync(
        Op::Apps, nlohmann::json::object(),
        [this, filled](nlohmann::json list, std::optional<ClientError> error) {
            if (!error) {
                try {
                    // The whole list is decoded before the table is touched, so a malformed entry
                    // leaves the table as it was.
                    std::vector<AppRecord> records;
                    for (const auto &a : list)
                        records.push_back(AppRecord::fromJson(a));
                    table_.fill(records);
                } catch (const nlohmann::json::exception &e) {
                    error = ClientError(ClientError::Kind::Protocol,
                                        std::string("malformed application list: ") + e.what());
                }
            }
            // Reached with or without an error. The wait below has no time limit of its own and
            // depends on the completion being called.
            filled->set_value(std::move(error));
        },
        connection_.options().deadline);
    if (auto error = outcome.get())
        throw *error;
}

bool ApplicationsClient::readyTable() {
    if (!keepsTable_)
        return false;
    connection_.reconnectIfGone();
    if (!connection_.isConnected())
        throw ClientError(ClientError::Kind::Disconnected, "not connected to the desktop server");
    if (!table_.filled()) {
        // The reader thread fills the table; it cannot wait for itself.
        if (connection_.onReaderThread())
            throw ClientError(ClientError::Kind::Refused, "the application table is being filled");
        fillTable();
    }
    return true;
}

std::vector<AppRecord> ApplicationsClient::runningApps() {
    return readyTable() ? table_.all() : apps();
}

std::optional<AppRecord> ApplicationsClient::runningApp(std::int32_t pid) {
    // Both ways give the same answer for an ended application: the table drops its record, while
    // the desktop may still return one marked terminated, which is turned into none below.
    if (readyTable())
        return table_.find(pid);
    auto record = app(pid);
    if (record && record->terminated)
        return std::nullopt;
    return record;
}

AppRecord ApplicationsClient::registerApp(const std::string &bundleId, const std::string &name,
                                          std::optional<ActivationPolicy> policy) {
    nlohmann::json args = {{"bundleId", bundleId}};
    if (!name.empty())
        args["name"] = name;
    if (policy)
        args["activationPolicy"] = static_cast<int>(*policy);
    // The arguments are remembered after the request succeeded; a refused registration throws here
    // and leaves the earlier one in place for the restore step.
    AppRecord record = AppRecord::fromJson(connection_.request(Op::RegisterApp, args));
    std::lock_guard lock(registrationMutex_);
    registration_ = std::move(args);
    return record;
}

std::vector<AppRecord> ApplicationsClient::apps(const std::string &bundleId) {
    nlohmann::json args = nlohmann::json::object();
    if (!bundleId.empty())
        args["bundleId"] = bundleId;
    std::vector<AppRecord> out;
    for (const auto &a : connection_.request(Op::Apps, args))
        out.push_back(AppRecord::fromJson(a));
    return out;
}

std::optional<AppRecord> ApplicationsClient::frontApp() {
    return optionalApp(connection_.request(Op::FrontApp));
}
std::optional<AppRecord> ApplicationsClient::app(std::int32_t pid) {
    return optionalApp(connection_.request(Op::AppInfo, {{"pid", pid}}));
}
bool ApplicationsClient::activate(std::int32_t pid, bool ignoringOtherApps) {
    return accepted(
        connection_.request(Op::Activate, {{"pid", pid}, {"ignoringOtherApps", ignoringOtherApps}}));
}
bool ApplicationsClient::hide(std::int32_t pid) {
    return accepted(connection_.request(Op::Hide, {{"pid", pid}}));
}
bool ApplicationsClient::unhide(std::int32_t pid) {
    return accepted(connection_.request(Op::Unhide, {{"pid", pid}}));
}
bool ApplicationsClient::terminate(std::int32_t pid) {
    return accepted(connection_.request(Op::Terminate, {{"pid", pid}}));
}
bool ApplicationsClient::forceTerminate(std::int32_t pid) {
    return accepted(connection_.request(Op::ForceTerminate, {{"pid", pid}}));
}
bool ApplicationsClient::setActivationPolicy(ActivationPolicy policy) {
    bool ok = accepted(connection_.request(Op::SetActivationPolicy, {{"policy", static_cast<int>(policy)}}));
    std::lock_guard lock(registrationMutex_);
    // Carried into the remembered registration, so a reconnect registers with the policy now in
    // force and not the one first asked for.
    if (ok && registration_)
        (*registration_)["activationPolicy"] = static_cast<int>(policy);
    return ok;
}
void ApplicationsClient::finishedLaunching() {
    connection_.sendOneWay(Op::FinishedLaunching, nlohmann::json::object());
}

void ApplicationsClient::launch(const std::string &bundlePath, const LaunchOptions &options,
                                LaunchCompletion completion) {
    nlohmann::json args = {{"bundlePath", bundlePath},
                           {"activates", options.activates},
                           {"createsNewInstance", options.createsNewInstance},
                           {"addsToRecentItems", options.addsToRecentItems},
                           {"arguments", options.arguments},
                           {"environment", options.environment}};
    // Waits up to 15 seconds, in place of the connection's usual deadline.
    connection_.requestAsync(
        Op::Launch, args,
        [completion = std::move(completion)](nlohmann::json result, std::optional<ClientError> error) {
            if (error)
                completion(std::nullopt, error);
            else
                completion(optionalApp(result), std::nullopt);
        },
        std::chrono::milliseconds{15000});
}

std::optional<AppRecord> ApplicationsClient::launchAndWait(const std::string &bundlePath,
                                                           const LaunchOptions &options) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<AppRecord> app;
    std::optional<ClientError> error;
    launch(bundlePath, options, [&](std::optional<AppRecord> a, std::optional<ClientError> e) {
        // The callback writes into the waiting caller's stack. It notifies while holding the lock,
        // so the caller cannot wake, return and destroy `cv` before `notify_all` is done.
        std::lock_guard lock(m);
        app = std::move(a);
        error = std::move(e);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    if (error)
        throw *error;
    return app;
}

bool ApplicationsClient::openURL(const std::string &url) {
    return connection_.request(Op::OpenURL, {{"url", url}}).value("opened", false);
}
bool ApplicationsClient::reveal(const std::string &path) {
    return connection_.request(Op::OpenURL, {{"url", path}, {"reveal", true}}).value("opened", false);
}
std::optional<std::string> ApplicationsClient::lookupBundle(const std::string &bundleId) {
    nlohmann::json r = connection_.request(Op::LookupBundle, {{"bundleId", bundleId}});
    if (!r.is_object() || !r.contains("path"))
        return std::nullopt;
    return r["path"].get<std::string>();
}

ApplicationsClient::FileIconRecord ApplicationsClient::iconForFile(const std::string &path) {
    nlohmann::json r = connection_.request(Op::IconForFile, {{"path", path}});
    // The null default makes a missing key and a value of the wrong type fail the same `is_string`
    // test, so the `get` calls below cannot throw for either.
    if (!r.is_object() || !r.value("kind", nlohmann::json()).is_string() ||
        !r.value("path", nlohmann::json()).is_string())
        throw ClientError(ClientError::Kind::Protocol, "malformed icon answer");
    return {r["kind"].get<std::string>(), r["path"].get<std::string>()};
}

void ApplicationsClient::setDockTileImage(const std::string &png) {
    // An empty string is sent as JSON null, the request to drop the custom image; otherwise the
    // bytes travel as a binary value, not as text.
    nlohmann::json image = png.empty()
                               ? nlohmann::json(nullptr)
                               : nlohmann::json::binary(std::vector<std::uint8_t>(png.begin(), png.end()));
    connection_.requestConfirmOnly(Op::DockTileImage, {{"image", std::move(image)}});
}

std::string ApplicationsClient::loginItem(const std::string &action) {
    const nlohmann::json answer = connection_.request(Op::LoginItem, {{"action", action}});
    return answer.is_object() ? answer.value("status", std::string()) : std::string();
}

} // namespace SimDesktop
