# The arrows between targets that the build refuses, checked once every target is declared.
#
# The simulated desktop stays out of the program: only the backend (Sources/Platform/SimDesktop*) and
# the program's entry may link a SimDesktop* target, directly or through anything they link.
# The application's areas (Sources/Tavrin/<Area>) are ranked; a library links only its own rank or
# below, so the window frame sits on the pages, the pages on their kit, and never the other way.

set(TAVRIN_PROGRAM_ENTRY tavrin-app)
# Folder below Sources/Tavrin, then its rank; a higher rank may use a lower one.
set(TAVRIN_AREA_RANKS
    Actions 0 Storage 0 Scopes 0 Recording 0 BuildIdentifiers 0
    Keyboard 1 Pointer 1 Trackpad 1
    Switcher 2
    Shell 3
    Settings/Kit 4
    Settings 5
    Shell/UI 6 Verification 6
    Appearance 7
    Bundle 8)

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

# The rank of the area folder holding `target`, or "" for a target outside Sources/Tavrin.
function(tavrin_area_of target out_area out_rank)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/Sources/Tavrin ${dir})
    set(${out_area} "" PARENT_SCOPE)
    set(${out_rank} "" PARENT_SCOPE)
    if(area MATCHES "^\\.\\.")
        return()
    endif()
    set(pairs ${TAVRIN_AREA_RANKS})
    while(pairs)
        list(POP_FRONT pairs name rank)
        if(name STREQUAL area)
            set(${out_area} ${area} PARENT_SCOPE)
            set(${out_rank} ${rank} PARENT_SCOPE)
            return()
        endif()
    endwhile()
    message(FATAL_ERROR "${target} is in Sources/Tavrin/${area}, an area without a rank: give it one in "
                        "cmake/Layers.cmake and docs/architecture.md")
endfunction()

function(tavrin_check_layers)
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
                    message(FATAL_ERROR "${target} links the simulated desktop (${target} -> ${path}); only the "
                                        "backend in Sources/Platform/SimDesktop and the program's entry may")
                endif()
                list(APPEND queue ${next})
            endforeach()
        endwhile()
    endforeach()

    foreach(target IN LISTS targets)
        tavrin_area_of(${target} area rank)
        if(area STREQUAL "")
            continue()
        endif()
        foreach(next IN LISTS links_${target})
            if(NOT next IN_LIST targets)
                continue()
            endif()
            tavrin_area_of(${next} next_area next_rank)
            if(NOT next_area STREQUAL "" AND next_rank GREATER rank)
                message(FATAL_ERROR "${target} (Tavrin/${area}) links ${next} (Tavrin/${next_area}), an area above "
                                    "it: move the code it needs down, or the code that needs it up "
                                    "(docs/architecture.md, \"Layers and arrows\")")
            endif()
        endforeach()
    endforeach()
endfunction()
