# The API reference: HTML from the public headers' comments, built by
# Doxygen into <build>/docs/html (`cmake --build <build> --target docs`, or
# scripts/docs). An undocumented public class, function or member fails it.
find_package(Doxygen QUIET)
# The headers' comments reach Doxygen through docs/doxyfilter.py.
find_program(VANT_PYTHON NAMES python3)
set(VANT_DOC_INPUT "")
foreach(header ${VANT_PUBLIC_HEADERS})
  string(APPEND VANT_DOC_INPUT " \"${PROJECT_SOURCE_DIR}/src/${header}\"")
endforeach()
set(VANT_DOC_OUTPUT ${PROJECT_BINARY_DIR}/docs)
if(DOXYGEN_EXECUTABLE AND VANT_PYTHON)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${VANT_DOC_OUTPUT}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VANT_DOC_OUTPUT}/html
    COMMAND ${DOXYGEN_EXECUTABLE} ${VANT_DOC_OUTPUT}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API reference in ${VANT_DOC_OUTPUT}/html"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "the API reference needs doxygen and python3 (Debian packages doxygen, python3)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
