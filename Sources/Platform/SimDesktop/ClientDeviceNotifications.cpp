/*
 * Opens device notification ports, each with its own client. `createPort` connects, asks the
 * session for a port and wraps the client in a `Port`. Arming a watch is a blocking request whose
 * answer lists the entries already present; later ones arrive as notices, which are checked and
 * given to the base class's deliverer. Callbacks are queued to a context object that belongs to
 * the thread that created the port.
 */
#include "Platform/SimDesktop/ClientDeviceNotifications.h"

#include "Platform/DeviceNotificationsPort.h"

#include "SimDesktop/Client/Client.h"

#include <QObject>

namespace Platform::Simulated {

namespace {

class Port : public DeviceNotificationsPort {
public:
    // The base class is initialised before the members, so its lambda takes the raw pointer while
    // `context` still owns the object. Moving the unique_ptr into `context_` afterwards leaves
    // that pointer valid.
    Port(std::unique_ptr<QObject> context, std::unique_ptr<SimDesktop::Client> client)
        : DeviceNotificationsPort([this](const std::string &type,
                                         const std::string &serviceClass) { return arm(type, serviceClass); },
                                  [context = context.get()](std::function<void()> work) {
                                      // Queued, so the work runs later from the event loop of the
                                      // context's thread, never inside this call. Qt discards work
                                      // still queued when the context is destroyed.
                                      QMetaObject::invokeMethod(context, std::move(work),
                                                                Qt::QueuedConnection);
                                  }),
          context_(std::move(context)), client_(std::move(client)) {
        client_->setNoticeHandler(
            [deliver = deliverer()](const std::string &name, const nlohmann::json &body) {
                // Other notices may arrive on the same connection and are ignored, as is a body in
                // which fields could not be looked up.
                if (name != "deviceNotification" || !body.is_object())
                    return;
                const auto type = body.find("type");
                const auto serviceClass = body.find("class");
                const auto entry = body.find("entry");
                // Types are tested before `get`, which would throw on a mismatch inside the notice
                // handler. An entry of 7 passes; -7 or the text "7" drops the notice.
                if (type != body.end() && type->is_string() && serviceClass != body.end() &&
                    serviceClass->is_string() && entry != body.end() && entry->is_number_unsigned())
                    deliver(type->get<std::string>(), serviceClass->get<std::string>(),
                            entry->get<RegistryEntry>());
            });
    }
    ~Port() override {
        client_.reset(); // no notice is handed over once the context goes
    }

private:
    Armed arm(const std::string &type, const std::string &serviceClass) {
        Armed armed;
        try {
            const nlohmann::json answer = client_->control({"multitouch", "watch", type, serviceClass});
            // The code arrives as an unsigned number. Its low 32 bits are kept and read as signed,
            // so 0xFFFFFFFF becomes -1 and compares correctly with the signed constants.
            armed.ioReturn =
                static_cast<std::int32_t>(answer.at("ioReturn").get<std::uint64_t>() & 0xFFFFFFFFu);
            // Entries are read only on success, so a refusal need not carry the field. On success
            // a missing list throws and ends as `IOReturnError`.
            if (armed.ioReturn == IOReturnSuccess)
                armed.present = answer.at("entries").get<std::vector<RegistryEntry>>();
        } catch (const std::exception &) {
            armed = {IOReturnError, {}}; // the session is gone, or answered nonsense
        }
        return armed;
    }

    std::unique_ptr<QObject> context_; // on the port's thread; callbacks are posted to it
    std::unique_ptr<SimDesktop::Client> client_;
};

} // namespace

std::unique_ptr<DeviceNotificationPort> ClientDeviceNotifications::createPort() {
    try {
        SimDesktop::Client::Options options;
        options.socketPath = socketPath_;
        options.autoStart = false;
        options.role = SimDesktop::Role::App;
        auto client = std::make_unique<SimDesktop::Client>(options);
        // Sent before the `Port` exists: if the session refuses by throwing, the client is
        // destroyed and the caller gets null. The answer itself is not used.
        client->control({"multitouch", "port"});
        return std::make_unique<Port>(std::make_unique<QObject>(), std::move(client));
    } catch (const std::exception &) {
        return nullptr; // no port: the caller's notifications stay silent
    }
}

} // namespace Platform::Simulated
