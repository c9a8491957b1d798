# Run by ctest as a script: install, check the installed tree, build and run
# the consumer both ways. Every failure stops with FATAL_ERROR.
cmake_minimum_required(VERSION 3.16)

set(STAGE ${WORK_DIR}/stage)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE})

# The library's directory as the build's GNUInstallDirs chose it.
file(GLOB_RECURSE config_files ${STAGE}/*/targetdbConfig.cmake)
list(LENGTH config_files n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one targetdbConfig.cmake under ${STAGE}, found: ${config_files}")
endif()
get_filename_component(config_dir ${config_files} DIRECTORY)
get_filename_component(libdir ${config_dir}/../.. ABSOLUTE)

foreach(f
    ${libdir}/libtargetdb.so.${VERSION}
    ${libdir}/libtargetdb.so.${SOVERSION}
    ${libdir}/libtargetdb.so
    ${libdir}/pkgconfig/targetdb.pc
    ${config_dir}/targetdbConfigVersion.cmake
    ${config_dir}/targetdbTargets.cmake)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(NOT IS_SYMLINK ${libdir}/libtargetdb.so OR NOT IS_SYMLINK ${libdir}/libtargetdb.so.${SOVERSION})
  message(FATAL_ERROR "libtargetdb.so and libtargetdb.so.${SOVERSION} must be links")
endif()
run(objdump -p ${libdir}/libtargetdb.so.${VERSION})
if(NOT RUN_OUTPUT MATCHES "SONAME +libtargetdb\\.so\\.${SOVERSION}\n")
  message(FATAL_ERROR "wrong or missing soname:\n${RUN_OUTPUT}")
endif()

# The public headers are installed, and nothing else.
file(GLOB_RECURSE headers RELATIVE ${STAGE}/include ${STAGE}/include/*)
list(SORT headers)
file(GLOB public RELATIVE ${PUBLIC_INCLUDE_DIR} ${PUBLIC_INCLUDE_DIR}/targetdb/*.h)
list(SORT public)
if(NOT headers STREQUAL public)
  message(FATAL_ERROR "installed headers: ${headers}; expected: ${public}")
endif()

# The installed tool, when the build has it, finds the installed library.
if(WITH_TOOL)
  run(${STAGE}/bin/targetdb --version)
  expect_output("targetdb ${VERSION}")
elseif(EXISTS ${STAGE}/bin/targetdb)
  message(FATAL_ERROR "a build without the tool installed ${STAGE}/bin/targetdb")
endif()

file(WRITE ${WORK_DIR}/board.xml
  "<board id=\"b1\"><cpu id=\"c0\" freq=\"100\"/><cpu id=\"c1\" freq=\"50\"/></board>\n")
set(expected "status=0 path=/DB_ROOT/board:b1/cpu:c0 freq=100")

# 1. CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build
  -DCMAKE_PREFIX_PATH=${STAGE} -DEXPECTED_PREFIX=${STAGE}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
  "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer ${WORK_DIR}/board.xml)
expect_output("${expected}")

# 2. pkg-config, for the C++ and the C program.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(pkg-config --modversion targetdb)
expect_output("${VERSION}")
run(pkg-config --cflags --libs targetdb)
string(STRIP "${RUN_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
if(NOT pc_flags MATCHES "-I${STAGE}/include" AND NOT pc_flags MATCHES "-I[^;]*stage[^;]*/include")
  message(FATAL_ERROR "pkg-config gives no include directory under the stage: ${pc_flags}")
endif()
run(${CXX} -std=c++17 -Wall -Wextra -Werror ${extra} ${CONSUMER_DIR}/consumer.cpp ${pc_flags}
  -Wl,-rpath,${libdir} -o ${WORK_DIR}/pc-consumer)
run(${WORK_DIR}/pc-consumer ${WORK_DIR}/board.xml)
expect_output("${expected}")
run(${CC} -std=c99 -Wall -Wextra -Werror -pedantic ${extra} ${CONSUMER_DIR}/consumer.c ${pc_flags}
  -Wl,-rpath,${libdir} -o ${WORK_DIR}/pc-consumer-c)
run(${WORK_DIR}/pc-consumer-c ${WORK_DIR}/board.xml)
expect_output("${expected}")
