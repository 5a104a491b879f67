# The program against esptool-js writing one firmware image to esp_sim on a
# pty with a modelled 921600 baud wire; prints time and throughput ratios.
if(TARGET esp_sim AND TARGET korvane_ptyshim AND TARGET engine_runner)
    add_executable(esp_flash ${CMAKE_CURRENT_LIST_DIR}/esp_flash.cpp)
    target_link_libraries(esp_flash PRIVATE korvane_test_support)
    target_include_directories(esp_flash PRIVATE ${PROJECT_SOURCE_DIR}/tests/ptyshim)
    target_compile_definitions(esp_flash PRIVATE KORVANE_NPM_DIR="${KORVANE_NPM_DIR}")
    add_dependencies(esp_flash esp_sim korvane_ptyshim engine_runner)
    # A short run keeps the benchmark building and working; it asserts no time.
    add_test(NAME esp_flash_smoke COMMAND esp_flash --kib 64 --rounds 1)
    set_tests_properties(esp_flash_smoke PROPERTIES LABELS bench FIXTURES_REQUIRED esptooljs)
endif()
