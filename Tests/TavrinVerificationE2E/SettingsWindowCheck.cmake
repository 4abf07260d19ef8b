# The settings-window checks start whole programs that render, bounded as a whole run; the one that
# measures processor time runs alone, so that its figures are the program's own.
foreach(test IN LISTS TavrinVerificationE2ETests_TESTS)
    if(test MATCHES "^SettingsWindowCheck[A-Za-z]*\\.")
        set_tests_properties(${test} PROPERTIES TIMEOUT 300)
    endif()
    if(test MATCHES "^SettingsWindowCheck\\..*Performance")
        set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
