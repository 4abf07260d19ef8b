tavrin_benchmark(SwitcherLatency DEPENDS TavrinSwitcher VontrelPanel PlatformFakes PlatformSimDesktop SimDesktopClient
                 Qt6::Widgets)
add_dependencies(SwitcherLatency simdesk-server)
