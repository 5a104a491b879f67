# bench/report: report_runner as a process on a generated ELF with 100,000
# symbols and on a 50 MB GNU ld map, against readelf -Ws plus objdump -h and
# wc -l as processes on the same files, with the peak memory of each.
# Run: cmake --build build --target bench_report
add_executable(report ${CMAKE_CURRENT_LIST_DIR}/report.cpp)
target_link_libraries(report PRIVATE korvane_core)
target_include_directories(report PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(report PRIVATE KORVANE_REPORT_RUNNER="$<TARGET_FILE:report_runner>")
add_dependencies(report report_runner)
add_custom_target(bench_report COMMAND report DEPENDS report USES_TERMINAL VERBATIM)
# A short run keeps the benchmark building and working; it asserts no time.
add_test(NAME report_smoke COMMAND report --symbols 2000 --map-mb 1 --rounds 1)
set_tests_properties(report_smoke PROPERTIES LABELS bench)
