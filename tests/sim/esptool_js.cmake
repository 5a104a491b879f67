# The faithfulness check of the simulated ROM loader: esptool-js, an
# independent client, runs under Node against esp_sim through our Web Serial
# stand-in (esptool_port.mjs). npm installs the package, as esptool-js/
# locks it, into the build tree once (the esptooljs_install fixture);
# without npm the check is skipped.
set(KORVANE_ESPTOOL_JS_VERSION 0.7.0) # as in esptool-js/package.json
set(KORVANE_NPM_DIR ${PROJECT_BINARY_DIR}/npm CACHE INTERNAL "npm packages the tests use")

add_test(NAME esptooljs_install
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/esptool-js -DNPM_DIR=${KORVANE_NPM_DIR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/esptool_js_install.cmake)
set_tests_properties(esptooljs_install PROPERTIES FIXTURES_SETUP esptooljs LABELS sim TIMEOUT 300)

korvane_add_test(esptooljs SOURCES tst_esptooljs.cpp LABELS sim DEPENDS esp_sim)
target_compile_definitions(esptooljs PRIVATE KORVANE_NPM_DIR="${KORVANE_NPM_DIR}"
    KORVANE_ESPTOOL_JS_VERSION="${KORVANE_ESPTOOL_JS_VERSION}")
set_tests_properties(esptooljs PROPERTIES FIXTURES_REQUIRED esptooljs)
