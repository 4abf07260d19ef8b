tavrin_benchmark(UpdatePreparation DEPENDS RuskellRuntime PlatformSimDesktop SimDesktopUpdateTools Qt6::Core)
add_dependencies(UpdatePreparation simdesk-ditto simdesk-codesign simdesk-spctl)
target_compile_definitions(UpdatePreparation PRIVATE
    SIMDESK_DITTO="$<TARGET_FILE:simdesk-ditto>"
    SIMDESK_CODESIGN="$<TARGET_FILE:simdesk-codesign>"
    SIMDESK_SPCTL="$<TARGET_FILE:simdesk-spctl>")
