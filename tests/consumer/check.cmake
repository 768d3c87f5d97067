# Installs the built library into a scratch prefix, then builds and runs a
# host project that finds it with find_package, and checks the pkg-config file.
file(REMOVE_RECURSE ${VANT_WORK})
set(prefix ${VANT_WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${VANT_BUILD} --prefix ${prefix})
set(flags "")
if(VANT_SANITIZE)
  set(flags "-fsanitize=${VANT_SANITIZE}")
endif()
run(${CMAKE_COMMAND} -S ${VANT_CONSUMER_SRC} -B ${VANT_WORK}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${VANT_CXX}
    "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${VANT_WORK}/build)
run(${VANT_WORK}/build/consumer)
message(STATUS "consumer: ${LAST_OUTPUT}")

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  file(GLOB_RECURSE pcfile ${prefix}/*/VantEngineTools.pc)
  get_filename_component(pcdir "${pcfile}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  run(${PKG_CONFIG} --libs --cflags VantEngineTools)
  if(NOT LAST_OUTPUT MATCHES "-lVantEngineTools")
    message(FATAL_ERROR "pkg-config gives no -lVantEngineTools: ${LAST_OUTPUT}")
  endif()
endif()
