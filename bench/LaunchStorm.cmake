tavrin_benchmark(LaunchStorm DEPENDS TavrinSwitcher PlatformSimDesktop SimDesktopClient Qt6::Core)
add_dependencies(LaunchStorm simdesk-server tavrin-app-storm)
target_compile_definitions(LaunchStorm PRIVATE TAVRIN_APP_STORM="$<TARGET_FILE:tavrin-app-storm>")
