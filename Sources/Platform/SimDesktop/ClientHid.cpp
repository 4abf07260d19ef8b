/*
 * Carries virtual HID devices and managers over one client connection. Requests go out through the
 * client; notices come back to a handler that records readiness and posts the user's callbacks to
 * the context object's thread. The connection, the callback tables and their mutex sit in one
 * shared state, which each device and manager also owns, so it can outlive the ClientHid. Posted
 * work holds that state weakly and looks its callback up only when it runs, so removing a table
 * entry is enough to silence it.
 */
#include "Platform/SimDesktop/ClientHid.h"

#include "SimDesktop/Client/Client.h"

#include <QCoreApplication>
#include <QObject>

#include <map>
#include <mutex>

namespace Platform::Simulated {

namespace {

// Two lowercase digits for each byte, high half first: {0x01, 0xAB} becomes "01ab".
std::string hex(const std::vector<std::uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

// Owned jointly by the ClientHid and its devices and managers. The mutex guards the three maps;
// user callbacks are called after it is released, because they may destroy a device or manager,
// whose destructor locks it again.
struct ClientHid::Shared {
    std::unique_ptr<SimDesktop::Client> client;
    std::unique_ptr<QObject> context; // lives on the main thread; callbacks are posted to it
    std::mutex mutex;
    std::map<std::uint64_t, std::function<void()>> ready; // by registry id
    struct Matching {
        std::uint32_t usagePage = 0;
        std::uint32_t usage = 0;
        std::function<void(const HidValue &)> callback;
    };
    std::map<std::uint64_t, Matching> managers; // by manager id
    // Set when the ready notice arrives, even if no callback is registered yet. That lets
    // createVirtualDevice notice that it was overtaken, and it also answers isReady.
    std::map<std::uint64_t, bool> readyDevices;

    void post(std::function<void()> work) {
        QMetaObject::invokeMethod(context.get(), std::move(work), Qt::QueuedConnection);
    }
    // The callback is looked up on the main thread, when it runs: a device released while its
    // notice waited in the queue never reports ready (its owner may already hold a newer one).
    void postReady(std::uint64_t id) {
        std::weak_ptr<Shared> weak = self;
        post([weak, id] {
            auto shared = weak.lock();
            if (!shared)
                return;
            std::function<void()> ready;
            {
                std::lock_guard lock(shared->mutex);
                if (auto it = shared->ready.find(id); it != shared->ready.end()) {
                    // Moved out and erased in one locked step, so a second post for the same id
                    // finds nothing and the callback runs at most once.
                    ready = std::move(it->second);
                    shared->ready.erase(it);
                }
            }
            if (ready)
                ready();
        });
    }
    std::weak_ptr<Shared> self;
};

namespace {

class Device : public VirtualHidDevice {
public:
    Device(std::shared_ptr<ClientHid::Shared> shared, std::uint64_t id)
        : shared_(std::move(shared)), id_(id) {}
    // The local entries go first, so a ready call still waiting in the queue finds no callback.
    // Errors from the release request are swallowed because a destructor must not throw.
    ~Device() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->ready.erase(id_);
            shared_->readyDevices.erase(id_);
        }
        try {
            shared_->client->control({"hid", "device", "release", std::to_string(id_)});
        } catch (const std::exception &) {
            // A server that went away took the device with it.
        }
    }
    // Can turn true before the ready callback has run: the flag is set when the notice arrives,
    // while the callback waits for its turn in the queue.
    bool isReady() const override {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->readyDevices.find(id_);
        return it != shared_->readyDevices.end() && it->second;
    }
    void dispatchInputReport(std::vector<std::uint8_t> report, std::uint64_t timestampNs,
                             std::function<void(bool)> done) override {
        // One connection, answered in order: the reports of a device stay in dispatch order.
        std::weak_ptr<ClientHid::Shared> weak = shared_;
        shared_->client->controlAsync(
            {"hid", "device", "dispatch", std::to_string(id_), hex(report), std::to_string(timestampNs)},
            [weak, done = std::move(done)](nlohmann::json, std::optional<SimDesktop::ClientError> error) {
                // The result is posted rather than reported from inside the client's completion.
                // If the shared state is gone by then, done is not called at all.
                if (auto shared = weak.lock(); shared && done)
                    shared->post([done, ok = !error] { done(ok); });
            });
    }

private:
    std::shared_ptr<ClientHid::Shared> shared_;
    std::uint64_t id_;
};

class Manager : public HidManager {
public:
    Manager(std::shared_ptr<ClientHid::Shared> shared, std::uint64_t id)
        : shared_(std::move(shared)), id_(id) {}
    // Erasing the entry before the close request means that values already queued for this manager
    // are dropped when their turn comes.
    ~Manager() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->managers.erase(id_);
        }
        try {
            shared_->client->control({"hid", "manager", "close", std::to_string(id_)});
        } catch (const std::exception &) {
        }
    }

private:
    std::shared_ptr<ClientHid::Shared> shared_;
    std::uint64_t id_;
};

} // namespace

ClientHid::ClientHid(const std::string &socketPath) : shared_(std::make_shared<Shared>()) {
    // postReady copies this weak pointer into its work, so it must be set before any notice can
    // arrive. A strong one would make the state own itself and never be freed.
    shared_->self = shared_;
    shared_->context = std::make_unique<QObject>();
    // The desktop makes this on first use, from whichever thread asks; callbacks still belong
    // on the main thread.
    if (auto *application = QCoreApplication::instance())
        shared_->context->moveToThread(application->thread());
    SimDesktop::Client::Options options;
    options.socketPath = socketPath;
    options.autoStart = false;
    shared_->client = std::make_unique<SimDesktop::Client>(options);
    std::weak_ptr<Shared> weak = shared_;
    // The client belongs to the shared state, so a strong capture here would form a cycle and keep
    // the connection open for good.
    shared_->client->setNoticeHandler([weak](const std::string &name, const nlohmann::json &body) {
        auto shared = weak.lock();
        if (!shared || !body.is_object())
            return;
        // Looking the id up with a null default makes a notice with a missing or wrongly typed id
        // fail the number test, so it is ignored instead of throwing.
        if (name == "hidDeviceReady" && body.value("registryId", nlohmann::json()).is_number_unsigned()) {
            const auto id = body["registryId"].get<std::uint64_t>();
            {
                std::lock_guard lock(shared->mutex);
                shared->readyDevices[id] = true;
            }
            shared->postReady(id);
        } else if (name == "hidValue" && body.value("manager", nlohmann::json()).is_number_unsigned()) {
            HidValue value;
            // Absent fields become zero, and the product is taken only when it is a string.
            value.result = body.value("result", 0);
            value.usagePage = body.value("usagePage", 0u);
            value.usage = body.value("usage", 0u);
            value.value = body.value("value", std::int64_t{0});
            if (body.contains("product") && body["product"].is_string())
                value.product = body["product"].get<std::string>();
            const auto id = body["manager"].get<std::uint64_t>();
            std::weak_ptr<Shared> again = shared;
            // Looked up again on the main thread: a manager released meanwhile gets nothing.
            shared->post([again, id, value] {
                auto s = again.lock();
                if (!s)
                    return;
                std::function<void(const HidValue &)> callback;
                {
                    std::lock_guard lock(s->mutex);
                    // The notice names the manager, but the value is delivered only if its usage
                    // page and usage both equal the pair given to openManager.
                    if (auto it = s->managers.find(id); it != s->managers.end() &&
                                                        it->second.usagePage == value.usagePage &&
                                                        it->second.usage == value.usage)
                        callback = it->second.callback;
                }
                if (callback)
                    callback(value);
            });
        }
    });
}

// Devices and managers still alive keep the shared state and its connection, so the callbacks are
// cleared here by hand. Completions of dispatched reports are not in these maps and can still
// arrive.
ClientHid::~ClientHid() {
    std::lock_guard lock(shared_->mutex);
    shared_->ready.clear();
    shared_->managers.clear();
}

std::unique_ptr<VirtualHidDevice> ClientHid::createVirtualDevice(const VirtualHidProperties &p,
                                                                 std::function<void()> ready) {
    nlohmann::json properties = {{"VendorID", p.vendorID}, {"ProductID", p.productID},
                                 {"Product", p.product},   {"Manufacturer", p.manufacturer},
                                 {"UniqueID", p.uniqueID}, {"ReportDescriptorLength", p.descriptor.size()}};
    // Added last, so a name that is also one of the properties above replaces its value with true.
    for (const auto &key : p.extraTrueProperties)
        properties[key] = true;
    std::uint64_t id = 0;
    try {
        id = shared_->client->control({"hid", "device", "create", properties.dump()})["registryId"]
                 .get<std::uint64_t>();
    } catch (const std::exception &) {
        // Any failure gives null: a connection error, a refusal, or an answer without a numeric
        // registry id.
        return nullptr;
    }
    bool early;
    {
        std::lock_guard lock(shared_->mutex);
        if (ready)
            shared_->ready[id] = std::move(ready);
        // Storing the callback and reading the flag under one lock closes the race with the
        // notice. If the notice came first, the flag is true and the post below delivers it; if it
        // comes later, its own post finds the callback. When both post, the second finds nothing.
        early = shared_->readyDevices[id]; // the notice came before the answer was read
    }
    if (early)
        shared_->postReady(id);
    return std::make_unique<Device>(shared_, id);
}

std::int32_t ClientHid::openManager(std::uint32_t usagePage, std::uint32_t usage,
                                    std::function<void(const HidValue &)> callback,
                                    std::unique_ptr<HidManager> &manager) {
    // Unlike createVirtualDevice, this lets client errors reach the caller; a refusal by the
    // server comes back as the returned code instead.
    const nlohmann::json answer = shared_->client->control({"hid", "manager", "open"});
    // The low 32 bits are reinterpreted as signed, so 4294967295 becomes -1. A missing field
    // counts as 0, which is success. On any other code the caller's manager is left untouched.
    const auto code = static_cast<std::int32_t>(answer.value("ioReturn", std::uint64_t{0}) & 0xFFFFFFFFu);
    if (code != 0)
        return code;
    const auto id = answer["manager"].get<std::uint64_t>();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->managers[id] = {usagePage, usage, std::move(callback)};
    }
    manager = std::make_unique<Manager>(shared_, id);
    return 0;
}

} // namespace Platform::Simulated
