# The main window's log under a flood of trace lines from another thread;
# prints lines per second and the longest event-loop stall, with a plain
# appendHtml view as the baseline.
if(TARGET korvane_gui_lib)
    add_executable(log_view ${CMAKE_CURRENT_LIST_DIR}/log_view.cpp)
    target_link_libraries(log_view PRIVATE korvane_gui_lib)
    # A short run keeps the benchmark building and working; it asserts no time.
    add_test(NAME log_view_smoke COMMAND log_view 2000)
    set_tests_properties(log_view_smoke PROPERTIES LABELS bench ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
