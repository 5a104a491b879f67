# The main window's log under a flood of trace lines.
if(TARGET korvane_gui_lib)
    add_executable(bench_log_view ${CMAKE_CURRENT_LIST_DIR}/log_view.cpp)
    target_link_libraries(bench_log_view PRIVATE korvane_gui_lib)
endif()
