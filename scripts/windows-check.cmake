# Syntax-checks every source of core/ and gui/ for the Windows target with
# mingw-w64, so the *_win.cpp files and the Q_OS_WIN branches, which the
# Linux build never compiles, cannot rot unseen. Each source is compiled with
# the flags CMake gave its folder in a configured Linux build (its
# compile_commands.json: include folders, moc output, Qt headers, defines),
# changed for Windows; Q_OS_WIN then comes from the compiler's own _WIN32.
# Any diagnostic fails the check.
#
#   cmake -DBUILD_DIR=<configured and built dir> [-DJOBS=<n>] [-DCOMPILER=<mingw g++>] -P scripts/windows-check.cmake

cmake_minimum_required(VERSION 3.21)
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT BUILD_DIR)
    message(FATAL_ERROR "windows-check: pass -DBUILD_DIR=<build dir>")
endif()
get_filename_component(build_dir "${BUILD_DIR}" ABSOLUTE BASE_DIR "${source_dir}")
if(NOT COMPILER)
    set(COMPILER x86_64-w64-mingw32-g++-posix)
endif()
if(NOT JOBS)
    cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
find_program(compiler_path "${COMPILER}")
find_program(ninja_path ninja)
if(NOT compiler_path OR NOT ninja_path)
    message(FATAL_ERROR "windows-check: needs ${COMPILER} (g++-mingw-w64-x86-64-posix) and ninja")
endif()

set(database "${build_dir}/compile_commands.json")
if(NOT EXISTS "${database}")
    message(FATAL_ERROR "windows-check: no ${database}; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON and build")
endif()
file(READ "${database}" json)

# The command of every source CMake compiles in core/ and gui/, by file and
# by folder (a folder's *_win.cpp is not in a Linux build: it takes the
# command of a sibling, from the same target).
string(JSON entries LENGTH "${json}")
math(EXPR last "${entries} - 1")
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON command GET "${json}" ${i} command)
    file(RELATIVE_PATH relative "${source_dir}" "${file}")
    if(NOT relative MATCHES "^(core|gui)/")
        continue()
    endif()
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MD5 file_key "${relative}")
    string(MD5 folder_key "${folder}")
    set(command_of_${file_key} "${command}")
    set(command_in_${folder_key} "${command}")
endforeach()

# Quotes one argument for the shell that ninja runs commands with, and
# escapes it for the ninja file.
function(shell_quote out value)
    string(REPLACE "'" "'\\''" value "${value}")
    string(REPLACE "$" "$$" value "'${value}'")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(check_dir "${build_dir}/windows-check")
file(REMOVE_RECURSE "${check_dir}")
file(MAKE_DIRECTORY "${check_dir}")
# A command fails on any output, not only on a non-zero status.
set(ninja_file "rule check\n  command = $cmd > $out 2>&1 || { cat $out; exit 1; }; if [ -s $out ]; then cat $out; exit 1; fi\n")
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${source_dir}"
    "${source_dir}/core/*.cpp" "${source_dir}/gui/*.cpp")
list(SORT sources)
set(checked 0)
foreach(relative ${sources})
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MD5 file_key "${relative}")
    string(MD5 folder_key "${folder}")
    if(DEFINED command_of_${file_key})
        set(command "${command_of_${file_key}}")
    elseif(DEFINED command_in_${folder_key})
        set(command "${command_in_${folder_key}}")
    else()
        message(FATAL_ERROR "windows-check: CMake compiles nothing in ${folder}/, so ${relative} has no flags")
    endif()

    separate_arguments(args UNIX_COMMAND "${command}")
    list(POP_FRONT args)
    set(check_args "${compiler_path}" -fsyntax-only
        # Under mingw the Linux Qt headers declare their exports dllimport;
        # their redeclarations may warn about it, which says nothing of ours.
        -Wno-attributes
        # What Qt's CMake gives every Windows target.
        -DUNICODE -D_UNICODE)
    set(skip_next FALSE)
    foreach(arg ${args})
        if(skip_next)
            set(skip_next FALSE)
        elseif(arg STREQUAL "-o" OR arg STREQUAL "-c")
            set(skip_next TRUE)
        elseif(arg STREQUAL "-fPIC" OR arg STREQUAL "-fPIE")
            # All Windows code is position independent; mingw warns at -fPIC.
        else()
            # Qt's platform folder for this compiler instead of Linux's.
            string(REGEX REPLACE "/mkspecs/linux-[^/]+$" "/mkspecs/win32-g++" arg "${arg}")
            list(APPEND check_args "${arg}")
        endif()
    endforeach()
    list(APPEND check_args "${source_dir}/${relative}")

    set(cmd "")
    foreach(arg ${check_args})
        shell_quote(quoted "${arg}")
        string(APPEND cmd " ${quoted}")
    endforeach()
    string(MAKE_C_IDENTIFIER "${checked}_${relative}" log)
    string(REPLACE " " "$ " input "${source_dir}/${relative}")
    string(REPLACE ":" "$:" input "${input}")
    string(APPEND ninja_file "build ${log}.log: check ${input}\n  cmd =${cmd}\n")
    math(EXPR checked "${checked} + 1")
endforeach()
file(WRITE "${check_dir}/build.ninja" "${ninja_file}")

# Every source is checked, also after one has failed.
execute_process(COMMAND "${ninja_path}" -C "${check_dir}" -j ${JOBS} -k 0 --quiet RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "windows-check: a source does not compile cleanly for Windows (see above)")
endif()
message(STATUS "windows-check: ${checked} sources of core/ and gui/ compile cleanly for Windows")
