# Flash and verify through the simulated STM32 over a modelled 115200 8E1
# wire; prints the elapsed time as a ratio to the wire's own time.
if(TARGET korvane_sim)
    add_executable(uart_flash ${CMAKE_CURRENT_LIST_DIR}/uart_flash.cpp)
    target_link_libraries(uart_flash PRIVATE korvane_core korvane_sim)
    target_include_directories(uart_flash PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    # A short run keeps the benchmark building and working; it asserts no time.
    add_test(NAME uart_flash_smoke COMMAND uart_flash --kib 4)
    set_tests_properties(uart_flash_smoke PROPERTIES LABELS bench)
endif()
