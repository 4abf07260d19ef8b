/*
 * Mirrors a session server's multitouch devices into this process's DeviceTable. The library's own
 * path yields the socket; sync() connects to it or, once connected, sends a request that acts as a
 * barrier. Notices arrive in received(), which turns them into plug, unplug and send calls on the
 * table. devices_ maps the server's ids to handles, and lost() unplugs and releases them when the
 * connection ends.
 */
#include "SimDesktop/Frameworks/SessionFeed.h"

#include "SimDesktop/Frameworks/DeviceTable.h"

#include "Base/Json.h"
#include "SimDesktop/Client/Client.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <limits>

namespace SimDesktop::Frameworks {

using namespace std::chrono_literals;

namespace {

// Asks the dynamic loader which file holds MTDeviceCreateList, which gives the path this copy of
// the library was loaded from. An empty result leaves socket_ empty, and sync() then does nothing.
std::filesystem::path ownPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&MTDeviceCreateList), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// Compares the folders on disk and not their spelling, so a root reached through a symbolic link
// still matches. With the error_code overload a missing folder gives false instead of an
// exception.
bool sameFolder(const std::filesystem::path &a, const std::filesystem::path &b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

// Gives a number only when T can hold it. For int32, 2147483648 and 5.0 both give nullopt instead
// of being wrapped or cut; for uint64, -1 does.
template <typename T> std::optional<T> field(const nlohmann::json &body, const char *key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        return it->get<T>();
    else {
        if (!it->is_number_integer())
            return std::nullopt;
        if (it->is_number_unsigned()) {
            const auto v = it->get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::nullopt;
            return static_cast<T>(v);
        }
        const auto v = it->get<std::int64_t>();
        // The upper bound is compared unsigned because the maximum of a 64-bit unsigned T does not
        // fit int64. Testing v > 0 first keeps a negative v from turning into a huge unsigned
        // number.
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 &&
             static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            return std::nullopt;
        return static_cast<T>(v);
    }
}

} // namespace

std::string SessionFeed::socketFor(const std::filesystem::path &libraryPath) {
    const std::string path = libraryPath.string();
    const auto at = path.find("/System/Library/PrivateFrameworks/");
    if (!libraryPath.is_absolute() || at == std::string::npos)
        return {};
    // For /tmp/s/System/Library/PrivateFrameworks/... the root is /tmp/s. A library directly below
    // / leaves it empty, which the comparison below reads as "/".
    const std::filesystem::path root = path.substr(0, at);
    // The environment names the session when this process runs inside it.
    const char *envRoot = std::getenv("SIMDESK_ROOT");
    const char *envSocket = std::getenv("SIMDESK_SOCKET");
    if (envRoot && envSocket && *envSocket && sameFolder(envRoot, root.empty() ? "/" : root))
        return envSocket;
    // Otherwise the root's own record: a long root keeps its sockets in a runtime folder elsewhere.
    std::ifstream in(root / "session.json");
    // When parsing gives nothing, config is null and fails is_object(), so the default socket
    // below the root is used.
    const nlohmann::json config =
        Base::Json::parseOrNothing(std::string(std::istreambuf_iterator<char>(in), {}))
            .value_or(nlohmann::json());
    if (config.is_object() && config.contains("runtimeDirectory") && config["runtimeDirectory"].is_string())
        return (std::filesystem::path(config["runtimeDirectory"].get<std::string>()) / "app").string();
    return (root / "private" / "var" / "run" / "app").string();
}

SessionFeed &SessionFeed::shared() {
    static SessionFeed feed;
    return feed;
}

SessionFeed::SessionFeed() : socket_(socketFor(ownPath())) {
    DeviceTable::shared(); // made first, so it outlives the relay at exit
}

SessionFeed::~SessionFeed() {
    // The client goes first, so that no notice can plug a device after lost() has emptied the map.
    client_.reset();
    lost();
}

void SessionFeed::sync() {
    // Held while waiting for the connection's reader thread. received() and lost() run on that
    // thread and take only devicesMutex_; taking this mutex there would deadlock.
    std::lock_guard lock(connectMutex_);
    if (socket_.empty())
        return;
    if (client_ && client_->isConnected()) {
        try {
            client_->control({"multitouch", "sync"});
        } catch (const std::exception &) {
            // The table stays as the last notices left it.
        }
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Failed attempts count too, because lastAttempt_ is set before connect(): after one at 0 ms,
    // a call at 300 ms returns at once and a call at 600 ms tries again.
    if (lastAttempt_ && now - *lastAttempt_ < 500ms)
        return;
    lastAttempt_ = now;
    connect();
}

void SessionFeed::connect() {
    client_.reset(); // its reader has run `lost` before this returns
    try {
        SimDesktop::Client::Options options;
        options.socketPath = socket_;
        options.autoStart = false;
        options.role = SimDesktop::Role::App;
        client_ = std::make_unique<SimDesktop::Client>(options);
        // Both handlers are in place before the subscription, so the notices it brings find them.
        client_->setNoticeHandler(
            [this](const std::string &name, const nlohmann::json &body) { received(name, body); });
        client_->setConnectionLostHandler([this] { lost(); });
        client_->control({"multitouch", "subscribe"});
    } catch (const std::exception &) {
        client_.reset(); // no session now: the table holds this process's own devices only
    }
}

// Runs on the connection's reader thread, in the server's order.
void SessionFeed::received(const std::string &name, const nlohmann::json &body) {
    if (!body.is_object())
        return;
    DeviceTable &table = DeviceTable::shared();
    if (name == "multitouchList") {
        if (body.contains("unavailable") && body["unavailable"].is_boolean()) {
            listUnavailable_ = body["unavailable"].get<bool>();
            table.setListUnavailable(listUnavailable_);
        }
        return;
    }
    // The list notice is handled above because it needs no device id; the notices from here on are
    // dropped without a valid one.
    const auto id = field<std::uint64_t>(body, "device");
    if (!id)
        return;
    if (name == "multitouchDevice") {
        const std::string event = body.value("event", std::string());
        if (event == "plugged") {
            const auto first = field<std::int32_t>(body, "first");
            const auto second = field<std::int32_t>(body, "second");
            if (!first || !second)
                return;
            std::lock_guard lock(devicesMutex_);
            // A repeated plug of a known id is ignored. Overwriting the entry would lose the
            // reference to the first handle, and that device could no longer be unplugged from
            // here.
            if (!devices_.count(*id))
                devices_[*id] = table.plug(*first, *second, body.value("dimensionsFail", false));
        } else if (event == "unplugged") {
            MTDeviceRef device = nullptr;
            {
                std::lock_guard lock(devicesMutex_);
                if (const auto it = devices_.find(*id); it != devices_.end()) {
                    device = it->second;
                    // The map's reference passes to the local variable, which keeps the handle
                    // valid for unplug() outside the lock until it is released below.
                    devices_.erase(it);
                }
            }
            if (device) {
                // Not waiting for a callback in flight: it may itself be waiting for this thread.
                table.unplug(device, false);
                MTRelease(device);
            }
        }
        return;
    }
    if (name != "multitouchFrame")
        return;
    const auto count = field<std::int32_t>(body, "count");
    const auto timestamp = field<double>(body, "timestamp");
    if (!count || !timestamp)
        return;
    const bool nullRecords = body.value("nullRecords", false);
    std::vector<unsigned char> records;
    if (!nullRecords) {
        const auto it = body.find("records");
        // The size must match the count exactly: 2 records take 192 bytes. A negative count is
        // refused before the cast would make it huge. With null records the count goes on
        // unchecked.
        if (it == body.end() || !it->is_binary() || *count < 0 ||
            it->get_binary().size() != static_cast<std::size_t>(*count) * MTRecordStride)
            return;
        records.assign(it->get_binary().begin(), it->get_binary().end());
    }
    MTDeviceRef device = nullptr;
    {
        std::lock_guard lock(devicesMutex_);
        // Retained under the lock, so the handle stays valid while send() runs, whatever becomes
        // of the map's entry.
        if (const auto it = devices_.find(*id); it != devices_.end())
            device = static_cast<MTDeviceRef>(MTRetain(it->second));
    }
    if (!device)
        return;
    table.send(device, std::move(records), nullRecords, *count, *timestamp);
    MTRelease(device);
}

// The session is gone, and its devices with it.
void SessionFeed::lost() {
    std::map<std::uint64_t, MTDeviceRef> devices;
    {
        std::lock_guard lock(devicesMutex_);
        // Swapping lets the unplugging run without the lock, and a second call finds an empty map,
        // so no handle is released twice.
        devices.swap(devices_);
    }
    for (const auto &[id, device] : devices) {
        DeviceTable::shared().unplug(device, false);
        MTRelease(device);
    }
    // Undone only if the session had set it; a setting made in this process alone stays.
    if (listUnavailable_.exchange(false))
        DeviceTable::shared().setListUnavailable(false);
}

} // namespace SimDesktop::Frameworks
