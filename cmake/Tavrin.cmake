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

# tavrin_module(Name [DEPENDS lib...])
# A static library of every .cpp in the calling folder. Headers are included as
# "Module/Type.h" from Sources/, so one module never reaches another's private files.
function(tavrin_module name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tavrin_test_suite(Name [DEPENDS lib...] [LABELS label...])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest; its tests
# carry the labels (`e2e` for suites that drive a session), so `ctest -L`/`-LE` can choose.
function(tavrin_test_suite name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(target ${name}Tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Tests)
    tavrin_use_test_pch(${target})
    set(properties)
    if(ARG_LABELS)
        set(properties PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 ${properties})
endfunction()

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
function(tavrin_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
