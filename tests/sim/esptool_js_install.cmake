# cmake -DSOURCE_DIR=<folder with package.json and package-lock.json>
#       -DNPM_DIR=<dir> -P esptool_js_install.cmake
# Installs the locked esptool-js under NPM_DIR unless that lock is installed
# already. npm ci checks every package against the lock's integrity hash and
# runs no install scripts. No npm: says so and succeeds (the check then skips
# itself); npm failing, for instance because the registry cannot be reached,
# fails loudly.
find_program(NPM npm)
if(NOT NPM)
    message("npm is not installed: the esptool-js check will be skipped")
    return()
endif()

set(lock ${SOURCE_DIR}/package-lock.json)
file(SHA256 ${lock} wanted)
set(stamp ${NPM_DIR}/installed.sha256)
if(EXISTS ${stamp} AND EXISTS ${NPM_DIR}/node_modules/esptool-js/package.json)
    file(READ ${stamp} installed)
    if(installed STREQUAL wanted)
        message("esptool-js as locked is installed in ${NPM_DIR}")
        return()
    endif()
endif()

file(REMOVE ${stamp})
file(MAKE_DIRECTORY ${NPM_DIR})
file(COPY ${SOURCE_DIR}/package.json ${lock} DESTINATION ${NPM_DIR})
execute_process(
    COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${NPM_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
if(NOT rc EQUAL 0 OR NOT EXISTS ${NPM_DIR}/node_modules/esptool-js/package.json)
    message(FATAL_ERROR "npm could not install esptool-js into ${NPM_DIR} (${rc}); "
                        "is the npm registry reachable?\n${out}\n${err}")
endif()
file(WRITE ${stamp} ${wanted})
message("installed esptool-js into ${NPM_DIR}")
