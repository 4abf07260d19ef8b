# The system tools of a session root: `hidutil`, `defaults`, `killall`, `open`, and the DDC tool
# `m1ddc`, which travels in the application's own bundle (Sources/Tavrin/Bundle).
foreach(tool hidutil defaults killall m1ddc open)
    add_executable(simdesk-${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
    target_link_libraries(simdesk-${tool} PRIVATE SimDesktopToolRun)
    set_target_properties(simdesk-${tool} PROPERTIES OUTPUT_NAME ${tool} RUNTIME_OUTPUT_DIRECTORY
                                                   ${CMAKE_CURRENT_BINARY_DIR}/bin)
endforeach()
target_link_libraries(simdesk-hidutil PRIVATE Base)
set_property(GLOBAL APPEND PROPERTY SIMDESK_ROOT_INSTALLS
    "simdesk-hidutil=usr/bin/hidutil" "simdesk-defaults=usr/bin/defaults" "simdesk-killall=usr/bin/killall" "simdesk-open=usr/bin/open")

# Once every folder has added its entries: a manifest beside the server ("<file>=<path below the
# root>"), read when a root is laid out, and the server depends on everything it installs.
function(simdesk_write_root_installs)
    get_property(entries GLOBAL PROPERTY SIMDESK_ROOT_INSTALLS)
    set(lines "")
    set(targets "")
    foreach(entry ${entries})
        string(FIND "${entry}" "=" split)
        string(SUBSTRING "${entry}" 0 ${split} target)
        math(EXPR rest "${split} + 1")
        string(SUBSTRING "${entry}" ${rest} -1 path)
        string(APPEND lines "$<TARGET_FILE:${target}>=${path}\n")
        list(APPEND targets ${target})
    endforeach()
    file(GENERATE OUTPUT "$<TARGET_FILE_DIR:simdesk-server>/simdesk-root-installs.txt" CONTENT "${lines}")
    add_dependencies(simdesk-server ${targets})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL simdesk_write_root_installs)
