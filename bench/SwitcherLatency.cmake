tavrin_benchmark(SwitcherLatency DEPENDS TavrinSwitcher VontrelPanel PlatformFakes PlatformSimDesktop SimDesktopClient
                 Qt6::Widgets)
add_dependencies(SwitcherLatency simdesk-server)
target_include_directories(SwitcherLatency PRIVATE ${PROJECT_SOURCE_DIR}/Tests) # the names in many scripts
