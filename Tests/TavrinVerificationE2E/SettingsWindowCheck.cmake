# The settings-window checks start whole programs that render and measure processor time: one at a
# time, so a neighbour's load cannot skew a measurement, and bounded as a whole run.
foreach(test IN LISTS TavrinVerificationE2ETests_TESTS)
    if(test MATCHES "^SettingsWindowCheck\\.")
        set_tests_properties(${test} PROPERTIES RESOURCE_LOCK verification-session TIMEOUT 300)
    endif()
endforeach()
