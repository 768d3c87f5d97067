cmake_policy(VERSION 3.20)
# Helpers of the host-project checks (cmake -P scripts). VANT_TOOLS names the
# built tools, separated by commas.
string(REPLACE "," ";" VANT_TOOLS "${VANT_TOOLS}")

# run(<command...>): runs it, stops the check with its output on failure;
# leaves its standard output in LAST_OUTPUT.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# build_consumer(<source> <build> <configure arguments...>): configures, builds
# and runs the consumer program of a host project.
function(build_consumer source build)
  set(flags "")
  if(VANT_SANITIZE)
    set(flags "-fsanitize=${VANT_SANITIZE}")
  endif()
  run(${CMAKE_COMMAND} -S ${source} -B ${build} -DCMAKE_CXX_COMPILER=${VANT_CXX}
      "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}" ${ARGN})
  run(${CMAKE_COMMAND} --build ${build} --parallel 2)  # (beside the other tests)
  run(${build}/consumer)
  message(STATUS "consumer: ${LAST_OUTPUT}")
endfunction()

# check_tool_version(<prefix>): runs each tool of <prefix>/bin with --version
# and no library search path from the environment.
function(check_tool_version prefix)
  foreach(tool ${VANT_TOOLS})
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/${tool} --version)
    if(NOT LAST_OUTPUT STREQUAL "${tool} ${VANT_VERSION}\n")
      message(FATAL_ERROR "${tool} --version printed '${LAST_OUTPUT}'")
    endif()
  endforeach()
endfunction()
