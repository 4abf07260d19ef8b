# A preload for bench/shell-start-idle (not a benchmark program): kept apart from bench/, whose
# executables `make bench` runs one by one.
add_library(WakeupProbe MODULE EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/WakeupProbe.cpp)
target_link_libraries(WakeupProbe PRIVATE Qt6::Core Qt6::CorePrivate)
set_target_properties(WakeupProbe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench-probes)
add_dependencies(benchmarks WakeupProbe)
