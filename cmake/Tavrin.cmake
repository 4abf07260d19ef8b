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

# Parsing Qt, QCoro and nlohmann-json dominates every source file's compile time: the larger
# targets compile their files in batches, one unit each. TAVRIN_UNITY_BUILD=OFF compiles file by
# file (quicker to rebuild after editing one file).
option(TAVRIN_UNITY_BUILD "Compile the larger targets in batches of files" ON)
function(tavrin_unity target)
    if(TAVRIN_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # As for the test programs: GCC takes a file included into the unit for a header, and warns
        # that a coroutine frame or a member uses a type of that file's anonymous namespace.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

# tavrin_module(Name [DEPENDS lib...] [PRIVATE lib...])
# A static library of every .cpp in the calling folder. Its headers are included as
# "Module/Type.h"; a module sees the headers of the modules it depends on and no others. DEPENDS are
# the modules its own headers include, so its users see them too; PRIVATE ones serve its .cpp files
# only and stay out of its users' sight.
function(tavrin_module name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${sources})
    tavrin_unity(${name})
    tavrin_headers(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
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
    tavrin_use_test_pch(${target})
    # Parsing the shared headers dominates a test file's compile time: one unit per folder.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # GCC takes a file included into the unit for a header, and warns that a fixture of the file's own
    # anonymous namespace is a base of the test classes there; it is still one file's own type.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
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

# ccache caches a file compiled with a precompiled header only when told to trust the header's macros;
# otherwise every test file is compiled again (nothing here uses __DATE__ or __TIME__).
foreach(language C CXX)
    if(CMAKE_${language}_COMPILER_LAUNCHER MATCHES "ccache$")
        set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
                                                ${CMAKE_${language}_COMPILER_LAUNCHER})
    endif()
endforeach()

# GoogleTest, GoogleMock and nlohmann-json dominate the compile time of every test file; one shared
# precompiled header cuts it by about a third.
function(tavrin_use_test_pch target)
    if(NOT TARGET TavrinTestPch)
        file(WRITE ${PROJECT_BINARY_DIR}/TavrinTestPch.cpp "int main() { return 0; }\n")
        add_executable(TavrinTestPch ${PROJECT_BINARY_DIR}/TavrinTestPch.cpp)
        target_link_libraries(TavrinTestPch PRIVATE nlohmann_json::nlohmann_json GTest::gmock)
        target_precompile_headers(TavrinTestPch PRIVATE <nlohmann/json.hpp> <gtest/gtest.h> <gmock/gmock.h>)
        target_compile_options(TavrinTestPch PRIVATE -fPIC)
    endif()
    # Qt forces -fPIC on whatever links it; every suite uses -fPIC so that one header fits them all.
    target_compile_options(${target} PRIVATE -fPIC)
    target_precompile_headers(${target} REUSE_FROM TavrinTestPch)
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
