# Configures the tree with links that break each rule of cmake/Layers.cmake and expects the configure
# to fail naming every one; a rule that lets its own breach through fails this test.
set(probes
    # a value module linking Qt, and one reaching Qt only through another value module
    "Base:Qt6::Core"
    # a value module linking the platform's ports
    "Sorvik:Platform"
    # a module linking one above it: among the values, between packages, between application areas
    "Trelkit:Sorvik"
    "Platform:QuenlarRuntime"
    "TavrinSettings:TavrinWindow"
    # an engine linking the simulated desktop
    "TavrinKeyboard:SimDesktopClient"
    # a public link that no header of the module needs
    "Trelkit:PUBLIC:SystemValues")
set(expected
    "Base \\(Base\\) is a value module and links Qt6::Core"
    "Domvel \\(Domvel\\) is a value module and links Qt6::Core"
    "Sorvik \\(Sorvik\\) is a value module and links Platform"
    "Trelkit \\(Trelkit\\) links Sorvik \\(Sorvik\\), a module above"
    "Platform \\(Platform\\) links QuenlarRuntime \\(Quenlar/Runtime\\), a module above"
    "TavrinSettings \\(Tavrin/Settings\\) links TavrinWindow \\(Tavrin/Window\\), a module above"
    "TavrinKeyboard links the simulated desktop"
    "Trelkit \\(Trelkit\\) links SystemValues PUBLIC, but none of its headers includes a header of SystemValues")

list(JOIN probes "," probe)
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DTAVRIN_LAYER_PROBE=${probe}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${BINARY})
if(result EQUAL 0)
    message(FATAL_ERROR "the configure accepted links the layers refuse: ${probe}")
endif()
string(REGEX REPLACE "[ \n]+" " " output "${output}")
foreach(message IN LISTS expected)
    if(NOT output MATCHES "${message}")
        message(FATAL_ERROR "the configure did not refuse: ${message}\n${output}")
    endif()
endforeach()
