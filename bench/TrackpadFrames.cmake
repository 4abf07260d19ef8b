tavrin_benchmark(TrackpadFrames DEPENDS TavrinTrackpad PlatformFakes SimMultitouch Qt6::Core)
target_compile_definitions(TrackpadFrames PRIVATE SIMMT_LIBRARY="$<TARGET_FILE:SimMultitouch>")
# Counting allocations replaces the global operator new (see GestureEngine.cmake).
target_compile_options(TrackpadFrames PRIVATE -Wno-mismatched-new-delete)
