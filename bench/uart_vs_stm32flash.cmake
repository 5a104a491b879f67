# bench_uart_vs_stm32flash: the program against stm32flash on the pty
# simulator (Linux; needs stm32flash). Installs nothing.
if(TARGET stm32_sim AND TARGET korvane_ptyshim AND TARGET engine_runner)
    add_custom_target(bench_uart_vs_stm32flash
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/uart_vs_stm32flash.sh ${PROJECT_BINARY_DIR}
        DEPENDS stm32_sim korvane_ptyshim engine_runner
        USES_TERMINAL
        VERBATIM)
endif()
