# bench/plot: one frame of 8 series x 200,000 samples at 1600 x 900, in
# milliseconds, against the thinned curves drawn by QPainter.
if(TARGET korvane_gui_lib)
    add_executable(plot ${CMAKE_CURRENT_LIST_DIR}/plot.cpp)
    target_link_libraries(plot PRIVATE korvane_gui_lib)
    # A short run keeps the benchmark building and working; it asserts no time.
    add_test(NAME plot_smoke COMMAND plot 5000 2)
    set_tests_properties(plot_smoke PROPERTIES LABELS bench ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
