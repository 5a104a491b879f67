# The serial monitor's receive path: splitter, value parser and plot samples
# over 10 MB of short lines, as a ratio to the 2 Mbaud wire, and a
# pseudo-terminal feed into the monitor window that must lose nothing.
if(TARGET korvane_gui_lib)
    add_executable(serial_rx ${CMAKE_CURRENT_LIST_DIR}/serial_rx.cpp)
    target_link_libraries(serial_rx PRIVATE korvane_gui_lib)
    target_include_directories(serial_rx PRIVATE ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests/gui)
    # A short run keeps the benchmark building and working; it asserts no time.
    add_test(NAME serial_rx_smoke COMMAND serial_rx 0.5 200)
    set_tests_properties(serial_rx_smoke PROPERTIES LABELS bench ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
