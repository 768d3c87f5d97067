cmake_policy(VERSION 3.20)
# Helpers of the host-project checks (cmake -P scripts). VANT_TOOLS names the
# built tools, separated by commas. A cross build for Windows also passes
# VANT_TOOLCHAIN (its toolchain file) and VANT_EMULATOR (Wine): host
# projects are then built with the same toolchain and run through Wine.
string(REPLACE "," ";" VANT_TOOLS "${VANT_TOOLS}")
string(REPLACE "|" ";" VANT_EMULATOR "${VANT_EMULATOR}")  # a command and its arguments
set(VANT_EXE "")
if(VANT_TOOLCHAIN)
  set(VANT_EXE ".exe")
endif()

# run(<command...>): runs it, stops the check with its output on failure;
# leaves its standard output in LAST_OUTPUT (line ends as LF).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# run_program(<program> <args...>): runs a program built for the target,
# through the emulator with <dll folders...> of VANT_DLL_PATH on its search
# path where there is one; else as run() does, with no library search path
# from the environment.
function(run_program program)
  if(VANT_EMULATOR)
    set(winpath "")
    foreach(dir ${VANT_DLL_PATH})
      list(APPEND winpath "Z:${dir}")
    endforeach()
    string(REPLACE ";" "\\;" winpath "${winpath}")
    run(${CMAKE_COMMAND} -E env "WINEPATH=${winpath}" WINEDEBUG=-all ${VANT_EMULATOR} ${program} ${ARGN})
  else()
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program} ${ARGN})
  endif()
  set(LAST_OUTPUT "${LAST_OUTPUT}" PARENT_SCOPE)
endfunction()

# build_consumer(<source> <build> <configure arguments...>): configures, builds
# and runs the consumer program of a host project.
function(build_consumer source build)
  set(flags "")
  if(VANT_SANITIZE)
    set(flags "-fsanitize=${VANT_SANITIZE}")
  endif()
  set(cross "")
  set(linkflags "${flags}")
  if(VANT_TOOLCHAIN)
    set(cross -DCMAKE_TOOLCHAIN_FILE=${VANT_TOOLCHAIN})
    # The host's own program takes the compiler's run-time in, as ours do,
    # so that it needs no DLL but ours.
    set(linkflags "${linkflags} -static")
  endif()
  run(${CMAKE_COMMAND} -S ${source} -B ${build} -DCMAKE_CXX_COMPILER=${VANT_CXX} ${cross}
      "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${linkflags}" ${ARGN})
  run(${CMAKE_COMMAND} --build ${build} --parallel 2)  # (beside the other tests)
  if(VANT_EMULATOR)
    # A DLL is found in the program's folder or on the search path: the
    # folders of the DLLs the host build made, and VANT_CONSUMER_DLL_DIRS.
    file(GLOB_RECURSE dlls ${build}/*.dll)
    set(VANT_DLL_PATH ${VANT_CONSUMER_DLL_DIRS})
    foreach(dll ${dlls})
      get_filename_component(dir ${dll} DIRECTORY)
      list(APPEND VANT_DLL_PATH ${dir})
    endforeach()
    list(REMOVE_DUPLICATES VANT_DLL_PATH)
    run_program(${build}/consumer${VANT_EXE})
  else()
    run(${build}/consumer)
  endif()
  message(STATUS "consumer: ${LAST_OUTPUT}")
endfunction()

# check_tool_version(<prefix>): runs each tool of <prefix>/bin with --version
# and no library search path from the environment (Windows: the DLL beside).
function(check_tool_version prefix)
  set(VANT_DLL_PATH "")
  foreach(tool ${VANT_TOOLS})
    run_program(${prefix}/bin/${tool}${VANT_EXE} --version)
    if(NOT LAST_OUTPUT STREQUAL "${tool} ${VANT_VERSION}\n")
      message(FATAL_ERROR "${tool} --version printed '${LAST_OUTPUT}'")
    endif()
  endforeach()
endfunction()

# check_imports(<files...>): each Windows program or DLL imports only the
# system DLLs below, and the tools the library's DLL:
#   KERNEL32  files, folders, threads, the console, clocks
#   USER32    MessageBoxA, the default message-box handler
#   msvcrt    the C run-time every Windows has, mingw-w64's default one
# The C++ run-time, libgcc, winpthread and zlib are linked in: a DLL of
# theirs here would have to be shipped beside ours.
function(check_imports)
  foreach(file ${ARGN})
    run(${VANT_OBJDUMP} -p ${file})
    string(REGEX MATCHALL "DLL Name: [^\n]+" names "${LAST_OUTPUT}")
    set(imports "")
    foreach(name ${names})
      string(REGEX REPLACE "^DLL Name: " "" name "${name}")
      string(STRIP "${name}" name)
      string(TOLOWER "${name}" lower)
      list(APPEND imports ${name})
      if(NOT lower MATCHES "^(kernel32|user32|msvcrt)\\.dll$" AND
         NOT (lower STREQUAL "vantenginetools.dll" AND NOT file MATCHES "\\.dll$"))
        message(FATAL_ERROR "${file} imports ${name}, which is not a Windows system DLL (imports: ${names})")
      endif()
    endforeach()
    if(NOT imports)
      message(FATAL_ERROR "${VANT_OBJDUMP} -p ${file} shows no imports")
    endif()
    message(STATUS "${file} imports ${imports}")
  endforeach()
endfunction()
