# Build helpers shared by every module.

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(tavrin_add_subdirectories dir)
    file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*")
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# tavrin_headers(target [AS prefix] [FROM folder] [SCOPE PUBLIC|PRIVATE|INTERFACE] [ONLY header...])
# Gives `target` the headers of one folder (default: the calling one), included as "<prefix>/Type.h",
# and nothing else. The prefix defaults to the folder's path below Sources/ (else below the project).
# Each target gets an include root of its own in the build tree holding links to exactly its own
# headers, so a file sees only the headers of the targets it links: including a header of a module
# one does not depend on fails the build instead of slipping through a shared root.
function(tavrin_headers target)
    cmake_parse_arguments(ARG "" "AS;FROM;SCOPE" "ONLY" ${ARGN})
    if(NOT ARG_FROM)
        set(ARG_FROM ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT ARG_SCOPE)
        set(ARG_SCOPE PUBLIC)
    endif()
    if(NOT ARG_AS)
        file(RELATIVE_PATH ARG_AS ${PROJECT_SOURCE_DIR} ${ARG_FROM})
        string(REGEX REPLACE "^Sources/" "" ARG_AS ${ARG_AS})
    endif()
    set(root ${PROJECT_BINARY_DIR}/headers/${target})
    if(ARG_ONLY)
        list(TRANSFORM ARG_ONLY PREPEND "${ARG_FROM}/" OUTPUT_VARIABLE headers)
    else()
        file(GLOB headers CONFIGURE_DEPENDS "${ARG_FROM}/*.h")
    endif()
    # Made anew at every configure, so a removed or renamed header cannot linger as a stale link.
    file(REMOVE_RECURSE ${root}/${ARG_AS})
    file(MAKE_DIRECTORY ${root}/${ARG_AS})
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${ARG_AS}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${ARG_SCOPE} ${root})
endfunction()

# tavrin_module(Name [DEPENDS lib...])
# A static library of every .cpp in the calling folder. Its headers are included as
# "Module/Type.h"; a module sees the headers of the modules it depends on and no others.
function(tavrin_module name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${sources})
    tavrin_headers(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tavrin_test_suite(Name [DEPENDS lib...] [LABELS label...] [ENVIRONMENT change...])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest; its tests
# carry the labels (`e2e` for suites that drive a session), so `ctest -L`/`-LE` can choose. With
# ENVIRONMENT (CTest's ENVIRONMENT_MODIFICATION entries, "LC_ALL=set:") the whole suite is one CTest
# entry run in that environment: its tests are about the environment a process starts in.
function(tavrin_test_suite name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(target ${name}Tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Tests)
    set(properties)
    if(ARG_LABELS)
        set(properties PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        add_test(NAME ${name} COMMAND ${target})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${ARG_ENVIRONMENT}")
        if(ARG_LABELS)
            set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
        endif()
    else()
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 ${properties})
    endif()
endfunction()

# tavrin_benchmark(Name [DEPENDS lib...]): one Google Benchmark program from Name.cpp in the calling folder.
# Outside the default build, so building and testing never pay for them; `benchmarks` builds them all.
function(tavrin_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    if(NOT TARGET benchmarks)
        add_custom_target(benchmarks)
    endif()
    add_dependencies(benchmarks ${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# Build time. Most of the compile time went into the same external headers (the standard library,
# nlohmann-json, Qt, GoogleTest) parsed again in every file. After every target is declared, each
# compiled target gets a precompiled header of the external headers of what it links (Qt only for a
# target linking Qt, GoogleTest only for tests …), built once per set of such libraries and reused by
# every target linking the same set. It holds no header of ours, so the include seal is intact.
option(TAVRIN_PRECOMPILED_HEADERS "Share precompiled external headers between targets" ON)
# ccache caches a file compiled with a precompiled header only when told to trust the header's macros
# (nothing here uses __DATE__ or __TIME__).
foreach(language C CXX)
    if(TAVRIN_PRECOMPILED_HEADERS AND CMAKE_${language}_COMPILER_LAUNCHER MATCHES "ccache$")
        set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
                                                ${CMAKE_${language}_COMPILER_LAUNCHER})
    endif()
endforeach()

# The headers each external library contributes: what the files of its users include most.
set(TAVRIN_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
    <string_view> <thread> <unordered_map> <utility> <vector>)
set(TAVRIN_PCH_json <nlohmann/json.hpp>)
set(TAVRIN_PCH_QtCore <QByteArray> <QCoreApplication> <QHash> <QList> <QMetaObject> <QObject> <QPointer> <QString>
    <QThread> <QTimer> <QVariant>)
set(TAVRIN_PCH_QCoro <QCoro/QCoroTask>)
set(TAVRIN_PCH_QtGui <QColor> <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent> <QPainter> <QPainterPath>
    <QWindow>)
set(TAVRIN_PCH_QtWidgets <QAbstractButton> <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu> <QPushButton>
    <QScrollArea> <QVBoxLayout> <QWidget>)
set(TAVRIN_PCH_gtest <gtest/gtest.h>)
set(TAVRIN_PCH_gmock <gmock/gmock.h>)
set(TAVRIN_PCH_LIBRARIES json=nlohmann_json::nlohmann_json QtCore=Qt6::Core QCoro=QCoro6::Core QtGui=Qt6::Gui
    QtWidgets=Qt6::Widgets gtest=GTest::gtest gmock=GTest::gmock)

# Every target a target links, directly or through others' public dependencies.
function(tavrin_link_closure target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue item)
        if(item IN_LIST seen OR NOT TARGET ${item})
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            continue()
        endif()
        set(links)
        get_target_property(imported ${item} IMPORTED)
        get_target_property(type ${item} TYPE)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${item} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(public ${item} INTERFACE_LINK_LIBRARIES)
        if(public)
            list(APPEND links ${public})
        endif()
        foreach(link ${links})
            if(link MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
                set(link ${CMAKE_MATCH_1})
            endif()
            if(NOT link MATCHES "[$<>@]")
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Every compiled target declared in `dir` and below.
function(tavrin_targets_below dir out)
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    get_directory_property(children DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(child ${children})
        tavrin_targets_below(${child} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The key of a target's precompiled header: the external libraries it links, as a name; their headers.
function(tavrin_precompiled_header_of target key headers libraries)
    tavrin_link_closure(${target} closure)
    set(name)
    set(found)
    set(list ${TAVRIN_PCH_STD})
    foreach(entry ${TAVRIN_PCH_LIBRARIES})
        string(REPLACE "=" ";" entry ${entry})
        list(GET entry 0 short)
        list(GET entry 1 library)
        if(library IN_LIST closure)
            string(APPEND name "_${short}")
            list(APPEND found ${library})
            list(APPEND list ${TAVRIN_PCH_${short}})
        endif()
    endforeach()
    set(${key} TavrinPch${name} PARENT_SCOPE)
    set(${headers} ${list} PARENT_SCOPE)
    set(${libraries} ${found} PARENT_SCOPE)
endfunction()

function(tavrin_share_precompiled_headers)
    if(NOT TAVRIN_PRECOMPILED_HEADERS OR TAVRIN_FUZZ)
        return()
    endif()
    tavrin_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(users)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        # Shared libraries are built with their own visibility; benchmarks are outside the build.
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR excluded OR disabled)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        tavrin_precompiled_header_of(${target} key headers libraries)
        list(APPEND users ${target})
        set(key_${target} ${key})
        math(EXPR files_${key} "${files_${key}} + ${count}")
    endforeach()
    foreach(target ${users})
        set(donor ${key_${target}})
        # A header pays for itself only over several files.
        if(files_${donor} LESS 4)
            continue()
        endif()
        if(NOT TARGET ${donor})
            tavrin_precompiled_header_of(${target} key headers libraries)
            # The header is made by compiling the donor's one empty file; nothing links it.
            file(WRITE ${PROJECT_BINARY_DIR}/pch/${donor}.cpp "")
            add_library(${donor} STATIC EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/pch/${donor}.cpp)
            target_link_libraries(${donor} PRIVATE ${libraries})
            target_precompile_headers(${donor} PRIVATE ${headers})
        endif()
        # Programs compile position-independent code as the libraries do (Qt's already must), so one
        # header fits both.
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_compile_options(${target} PRIVATE -fPIC)
        endif()
        target_precompile_headers(${target} REUSE_FROM ${donor})
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tavrin_share_precompiled_headers)
