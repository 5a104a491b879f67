# cmake -DNPM_DIR=<dir> -DVERSION=<version> -P esptool_js_install.cmake
# Installs esptool-js@VERSION under NPM_DIR unless it is there. No npm: says
# so and succeeds (the check then skips itself); npm failing, for instance
# because the registry cannot be reached, fails loudly.
find_program(NPM npm)
if(NOT NPM)
    message("npm is not installed: the esptool-js check will be skipped")
    return()
endif()

set(manifest ${NPM_DIR}/node_modules/esptool-js/package.json)
if(EXISTS ${manifest})
    file(READ ${manifest} json)
    string(JSON installed ERROR_VARIABLE bad GET "${json}" version)
    if(installed STREQUAL VERSION)
        message("esptool-js ${VERSION} is installed in ${NPM_DIR}")
        return()
    endif()
endif()

file(MAKE_DIRECTORY ${NPM_DIR})
execute_process(
    COMMAND ${NPM} install --prefix ${NPM_DIR} --no-audit --no-fund --no-save esptool-js@${VERSION}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0 OR NOT EXISTS ${manifest})
    message(FATAL_ERROR "npm could not install esptool-js@${VERSION} into ${NPM_DIR} (${rc}); "
                        "is the npm registry reachable?\n${out}\n${err}")
endif()
message("installed esptool-js ${VERSION} into ${NPM_DIR}")
