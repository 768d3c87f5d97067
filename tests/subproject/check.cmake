# Builds and runs the host project of this folder. The host's configure step
# may not look for anything the library does not need to build.
include(${CMAKE_CURRENT_LIST_DIR}/../consumer/common.cmake)
file(REMOVE_RECURSE ${VANT_WORK})
build_consumer(${CMAKE_CURRENT_LIST_DIR} ${VANT_WORK}
  -G Ninja -DVANT_SOURCE_DIR=${VANT_SOURCE_DIR} -DVANT_BUILD_TOOLS=OFF
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON)
