/*
 * Binds the input commands to the session's router, drag and keyboard layout. commands() hands out
 * rows whose handlers call the private methods on this object, so it must outlive them. It owns
 * only the injector; the rest are references.
 */
#pragma once

#include "SimDesktop/Server/Commands/Command.h"
#include "SimDesktop/Server/Input/InputInjector.h"

#include <vector>

namespace SimDesktop {

class Connections;
class Loop;
class Drag;
class SessionKeyboardLayout;
class Router;
class HidServices;

// The input area of the control commands: keys, text, Fn, the mouse, scrolling and the pointer,
// injected at the HID point like hardware.
class InputCommands {
public:
    // The loop, the configuration and the HID services are only passed on to the injector. The
    // objects kept by reference must outlive this one.
    InputCommands(Loop &loop, Connections &connections, const SessionConfig &config, Drag &drag,
                  const SessionKeyboardLayout &layout, Router &router, HidServices &hid)
        : connections_(connections), drag_(drag), layout_(layout), router_(router),
          injector_(loop, config, router, hid) {}
    std::vector<Command> commands();

private:
    // Methods that take only the words answer at once. Those that take the whole CommandCall may
    // return no value and answer later.
    nlohmann::json key(const std::vector<std::string> &a);
    nlohmann::json type(const std::vector<std::string> &a);
    std::optional<nlohmann::json> fn(const CommandCall &call);
    nlohmann::json mouseMove(const std::vector<std::string> &a);
    nlohmann::json mouseButton(const std::vector<std::string> &a);
    nlohmann::json mouseDrag(const std::vector<std::string> &a);
    nlohmann::json scroll(const std::vector<std::string> &a);
    nlohmann::json trackpad(const std::vector<std::string> &a);
    nlohmann::json pointer(const std::vector<std::string> &a);
    nlohmann::json modifiers(const std::vector<std::string> &a);
    nlohmann::json pointerRecord() const;
    std::optional<nlohmann::json> fileDrag(const CommandCall &call);

    Connections &connections_;
    Drag &drag_;
    const SessionKeyboardLayout &layout_;
    Router &router_;
    InputInjector injector_;
};

} // namespace SimDesktop
