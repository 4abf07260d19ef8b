tavrin_benchmark(SettingsWindowReturn DEPENDS TavrinWindow PlatformSimDesktopQt PlatformSimDesktop SimDesktopClient TestSupport
                 Qt6::Widgets)
# The session installs the program's bundle, whose main bundle this process takes as its own.
add_dependencies(SettingsWindowReturn simdesk-server simdesk-standin tavrin-app)
