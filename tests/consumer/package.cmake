# Builds the Debian packages from the build folder, unpacks them into a
# scratch root with dpkg -x, builds and runs the consumer against the
# unpacked files, runs the unpacked tools, and runs lintian over the packages.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE ${VANT_WORK})
set(root ${VANT_WORK}/root)

run(${VANT_CPACK} --config ${VANT_BUILD}/CPackConfig.cmake -G DEB -B ${VANT_WORK}/out)
file(GLOB debs ${VANT_WORK}/out/*.deb)
foreach(package libvantenginetools1 libvantenginetools-dev)
  file(GLOB deb ${VANT_WORK}/out/${package}_${VANT_VERSION}_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "no package ${package} among: ${debs}")
  endif()
  run(dpkg-deb -f ${deb} Depends)
  message(STATUS "${package} depends on: ${LAST_OUTPUT}")
  set(depends_${package} "${LAST_OUTPUT}")
  run(dpkg -x ${deb} ${root})
endforeach()
if(NOT depends_libvantenginetools1 MATCHES "zlib1g" OR NOT depends_libvantenginetools1 MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "libvantenginetools1 lacks its shared-library dependencies: ${depends_libvantenginetools1}")
endif()
if(NOT depends_libvantenginetools-dev MATCHES "libvantenginetools1 \\(= ${VANT_VERSION}\\)")
  message(FATAL_ERROR "libvantenginetools-dev does not depend on its library: ${depends_libvantenginetools-dev}")
endif()

build_consumer(${VANT_CONSUMER_SRC} ${VANT_WORK}/build -DCMAKE_PREFIX_PATH=${root}/usr)
check_tool_version(${root}/usr)

if(VANT_LINTIAN)
  execute_process(COMMAND ${VANT_LINTIAN} --fail-on error ${debs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian:\n${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian found errors")
  endif()
else()
  message(STATUS "lintian not found: the packages were not linted")
endif()
