# The arrows between targets that the build refuses, checked once every target is declared.
#
# The simulated desktop stays out of the program: only the backend (Sources/Platform/SimDesktop*) and
# the program's entry may link a SimDesktop* target, directly or through anything they link.
# Every module of Sources has a rank and a kind in one table: a module links only modules of its own
# rank or below, and a value module links neither Qt nor Platform, directly or through anything it
# links. scripts/check-include-ranks reads the same table for the include lines.

set(TAVRIN_PROGRAM_ENTRY tavrin-app)
# Folder below Sources, its rank, its kind (value: plain C++; runtime: Qt Core; ui: Qt Widgets).
set(TAVRIN_MODULE_RANKS
    # Values and algorithms.
    Base 0 value
    SystemValues 1 value
    Domvel 2 value  Ombrisk 2 value  Ruskell 2 value  VontrelCore 2 value
    LunketCore 3 value  Trelkit 3 value
    Sorvik 4 value
    Quenlar 5 value
    # What the program asks of the operating system, and the packages' run time and views on it.
    Platform 10 runtime  Vessprin 10 runtime
    Platform/SimDesktop 11 runtime  Quenlar/Runtime 11 runtime  VontrelCore/Runtime 11 runtime
    Ruskell/Runtime 11 runtime
    Platform/SimDesktop/Qt 12 ui  Ombrisk/Widgets 12 ui  VontrelCore/Panel 12 ui
    # The application's areas.
    Tavrin/Actions 20 runtime  Tavrin/Storage 20 runtime  Tavrin/Scopes 20 runtime
    Tavrin/Recording 20 runtime  Tavrin/BuildIdentifiers 20 runtime
    Tavrin/Keyboard 21 runtime  Tavrin/Pointer 21 runtime  Tavrin/Trackpad 21 runtime
    Tavrin/Switcher 22 runtime
    Tavrin/Shell 23 runtime
    Tavrin/Settings/Kit 24 ui
    Tavrin/Settings 25 ui
    Tavrin/Window 26 ui  Tavrin/Verification 26 ui
    Tavrin/Appearance 27 ui
    Tavrin/Bundle 28 ui)

# Every target declared in `dir` and the folders below it.
function(tavrin_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        tavrin_targets_below(${child} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets of this project that `target` links directly, private links included: a static
# library's private links still reach whatever links it.
function(tavrin_direct_links target out)
    set(result)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(entries ${target} ${property})
        if(NOT entries)
            continue()
        endif()
        foreach(entry IN LISTS entries)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
            if(TARGET "${entry}")
                get_target_property(imported ${entry} IMPORTED)
                if(NOT imported)
                    list(APPEND result ${entry})
                endif()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES result)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The folder below Sources holding `target`, its rank and its kind; a folder without a row stops the
# configure, so a new module cannot slip past the table.
function(tavrin_module_rank target out_module out_rank out_kind)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH module ${PROJECT_SOURCE_DIR}/Sources ${dir})
    set(rows ${TAVRIN_MODULE_RANKS})
    while(rows)
        list(POP_FRONT rows name rank kind)
        if(name STREQUAL module)
            set(${out_module} ${module} PARENT_SCOPE)
            set(${out_rank} ${rank} PARENT_SCOPE)
            set(${out_kind} ${kind} PARENT_SCOPE)
            return()
        endif()
    endwhile()
    message(FATAL_ERROR "${target} is in Sources/${module}, a module without a rank: give it one in "
                        "cmake/Layers.cmake and docs/architecture.md")
endfunction()

# Everything `target` links, directly or through anything it links, imported targets included.
function(tavrin_link_closure target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(entries ${current} ${property})
            foreach(entry IN LISTS entries)
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
                if(TARGET "${entry}" AND NOT entry IN_LIST seen)
                    list(APPEND seen ${entry})
                    list(APPEND queue ${entry})
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A module links another PUBLIC only where its own headers include the other's; what its .cpp files
# alone use stays PRIVATE, out of its users' sight.
function(tavrin_check_public_links target targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(GLOB headers "${dir}/*.h")
    # A module spanning sub-folders lists their headers among its sources.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "^/.*\\.h$")
    list(APPEND headers ${sources})
    list(REMOVE_DUPLICATES headers)
    set(includes)
    foreach(header IN LISTS headers)
        file(STRINGS ${header} lines REGEX "^#include \"")
        list(APPEND includes ${lines})
    endforeach()
    get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
    foreach(next IN LISTS public)
        if(NOT next IN_LIST targets)
            continue()
        endif()
        get_target_property(next_type ${next} TYPE)
        if(NOT next_type STREQUAL "STATIC_LIBRARY")
            continue()
        endif()
        tavrin_module_rank(${next} next_module next_rank next_kind)
        if(NOT includes MATCHES "#include \"${next_module}/[^/\"]+\"")
            tavrin_module_rank(${target} module rank kind)
            message(SEND_ERROR "${target} (${module}) links ${next} PUBLIC, but none of its headers includes a "
                               "header of ${next_module}: link it PRIVATE (docs/architecture.md, "
                               "\"Enforced by the build\")")
        endif()
    endforeach()
endfunction()

# The layer tests add links the table refuses ("Target:Library,Target:Library") and expect the
# configure to name each; every refusal is reported before the configure stops.
set(TAVRIN_LAYER_PROBE "" CACHE STRING "Links the layer check must refuse, for its own tests")

function(tavrin_check_layers)
    string(REPLACE "," ";" probes "${TAVRIN_LAYER_PROBE}")
    foreach(probe IN LISTS probes)
        string(REGEX MATCH "^([^:]+):(PUBLIC:)?(.+)$" pair "${probe}")
        if(CMAKE_MATCH_2)
            target_link_libraries(${CMAKE_MATCH_1} PUBLIC ${CMAKE_MATCH_3})
        else()
            target_link_libraries(${CMAKE_MATCH_1} PRIVATE ${CMAKE_MATCH_3})
        endif()
    endforeach()
    tavrin_targets_below(${PROJECT_SOURCE_DIR} all)
    set(targets)
    foreach(target IN LISTS all)
        get_target_property(dir ${target} SOURCE_DIR)
        if(dir MATCHES "^${PROJECT_SOURCE_DIR}/Sources/")
            list(APPEND targets ${target})
        endif()
    endforeach()
    foreach(target IN LISTS targets)
        tavrin_direct_links(${target} links_${target})
    endforeach()

    foreach(target IN LISTS targets)
        get_target_property(dir ${target} SOURCE_DIR)
        if(dir MATCHES "^${PROJECT_SOURCE_DIR}/Sources/Platform/SimDesktop(/|$)" OR target STREQUAL TAVRIN_PROGRAM_ENTRY)
            continue()
        endif()
        # Walk the link closure breadth first, remembering through whom each target was reached.
        set(seen ${target})
        set(queue ${target})
        while(queue)
            list(POP_FRONT queue current)
            if(NOT DEFINED links_${current})
                tavrin_direct_links(${current} links_${current})
            endif()
            foreach(next IN LISTS links_${current})
                if(next IN_LIST seen)
                    continue()
                endif()
                list(APPEND seen ${next})
                set(via_${next} ${current})
                if(next MATCHES "^SimDesktop")
                    set(path ${next})
                    set(step ${current})
                    while(NOT step STREQUAL target)
                        list(PREPEND path ${step})
                        set(step ${via_${step}})
                    endwhile()
                    list(JOIN path " -> " path)
                    message(SEND_ERROR "${target} links the simulated desktop (${target} -> ${path}); only the "
                                        "backend in Sources/Platform/SimDesktop and the program's entry may")
                endif()
                list(APPEND queue ${next})
            endforeach()
        endwhile()
    endforeach()

    foreach(target IN LISTS targets)
        tavrin_module_rank(${target} module rank kind)
        foreach(next IN LISTS links_${target})
            if(NOT next IN_LIST targets)
                continue()
            endif()
            tavrin_module_rank(${next} next_module next_rank next_kind)
            if(next_rank GREATER rank)
                message(SEND_ERROR "${target} (${module}) links ${next} (${next_module}), a module above "
                                    "it: move the code it needs down, or the code that needs it up "
                                    "(docs/architecture.md, \"Layers and arrows\")")
            endif()
        endforeach()
        tavrin_check_public_links(${target} "${targets}")
        if(kind STREQUAL "value")
            tavrin_link_closure(${target} closure)
            foreach(next IN LISTS closure)
                if(next MATCHES "^(Qt6|QCoro6)::" OR next STREQUAL "Platform")
                    message(SEND_ERROR "${target} (${module}) is a value module and links ${next}: values "
                                        "are plain C++, their run time or views go to a sibling module "
                                        "(docs/architecture.md, \"Layers and arrows\")")
                    break()
                endif()
            endforeach()
        endif()
    endforeach()
endfunction()
