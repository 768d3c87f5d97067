# GoogleTest for a cross build to Windows: Debian ships its sources
# (package googletest), built here for the target with the suites.
if(MINGW AND NOT TARGET GTest::gtest)
  set(VANT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built for a cross target")
  if(NOT EXISTS ${VANT_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows suites need GoogleTest's sources (Debian package googletest; "
                        "scripts/deps-windows installs it), or -DVANT_GTEST_SOURCE=<folder>.")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # (its own CMake file names the GTest:: targets)
  add_subdirectory(${VANT_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
