#pragma once

#include "Platform/Hid.h"

#include <memory>
#include <string>

namespace SimDesktop {
class Client;
}

namespace Platform::Simulated {

// The HID system of the simulated desktop, on a connection of its own: a virtual device lives as
// long as the connection that created it, so a crashed program never leaves one behind. Callbacks
// are posted to the main thread (without an application object, to the creating thread).
// `DesktopClient::hid()` makes one on first use, connected to the desktop's own session.
class ClientHid : public Hid {
public:
    // Empty: $SIMDESK_SOCKET. Throws `SimDesktop::ClientError` when no server answers.
    explicit ClientHid(const std::string &socketPath = {});
    ~ClientHid() override;

    std::unique_ptr<VirtualHidDevice> createVirtualDevice(const VirtualHidProperties &properties,
                                                          std::function<void()> ready) override;
    std::int32_t openManager(std::uint32_t usagePage, std::uint32_t usage,
                             std::function<void(const HidValue &)> callback,
                             std::unique_ptr<HidManager> &manager) override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace Platform::Simulated
