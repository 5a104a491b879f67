# bench/map_scale: the report of a GNU ld map with 32,000 and 128,000 memory
# regions, and of armlink maps of 1 KB and 4 KB "Removing" lines, as ratios
# of the larger to the smaller. Run: cmake --build build --target bench_map_scale
add_executable(map_scale ${CMAKE_CURRENT_LIST_DIR}/map_scale.cpp)
target_link_libraries(map_scale PRIVATE korvane_core)
add_custom_target(bench_map_scale COMMAND map_scale DEPENDS map_scale USES_TERMINAL VERBATIM)
# A short run keeps the benchmark building and working; it asserts no time.
add_test(NAME map_scale_smoke COMMAND map_scale --regions 2000 --removing-kb 256)
set_tests_properties(map_scale_smoke PROPERTIES LABELS bench)
