tavrin_benchmark(GestureEngine DEPENDS Trelkit)
# The benchmark replaces the global operator new to count allocations per frame; GCC then pairs
# inlined new-expressions with the replacement's free() and warns about a mismatch that is not one.
target_compile_options(GestureEngine PRIVATE -Wno-mismatched-new-delete)
