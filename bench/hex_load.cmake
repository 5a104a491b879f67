# bench/hex_load: Firmware::load of a generated 32 MiB-image HEX file against
# objcopy -I ihex -O binary on the same file, with its records in ascending and
# in descending address order. Run: cmake --build build --target bench_hex_load
add_executable(hex_load ${CMAKE_CURRENT_LIST_DIR}/hex_load.cpp)
target_link_libraries(hex_load PRIVATE korvane_core)
add_custom_target(bench_hex_load COMMAND hex_load DEPENDS hex_load USES_TERMINAL VERBATIM)
