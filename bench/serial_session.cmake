# The serial monitor over a long session at the 2 Mbaud wire's rate, with the
# plotter shown: resident memory after every period against the first, the
# window's longest wait, and every byte and value counted. Full size: ten
# minutes of numbers ("serial_session numbers 600 60"), 30 s of new names
# ("serial_session names 30").
if(TARGET korvane_gui_lib)
    add_executable(serial_session ${CMAKE_CURRENT_LIST_DIR}/serial_session.cpp)
    target_link_libraries(serial_session PRIVATE korvane_gui_lib)
    target_include_directories(serial_session PRIVATE ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests/gui)
    # Short runs keep the benchmark building and working; they assert no time
    # and no memory, only that nothing was lost and the cap held.
    add_test(NAME serial_session_numbers_smoke COMMAND serial_session numbers 3 1)
    add_test(NAME serial_session_names_smoke COMMAND serial_session names 2 1)
    set_tests_properties(serial_session_numbers_smoke serial_session_names_smoke
        PROPERTIES LABELS bench ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
