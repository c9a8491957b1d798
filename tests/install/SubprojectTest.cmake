# Run by ctest as a script: configures the parent project in subproject/ with
# GoogleTest, CLI11, nlohmann-json, libxml2 and pugixml made unfindable (a
# REQUIRED find_package of any of them stops the configuration), builds it,
# runs both consumers, and checks that installing the parent installs nothing
# of targetdb's. Every failure stops with FATAL_ERROR.
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(build ${WORK_DIR}/build)
set(stage ${WORK_DIR}/stage)

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

set(unfindable "")
foreach(package GTest CLI11 nlohmann_json LibXml2 pugixml)
  list(APPEND unfindable -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
run(${CMAKE_COMMAND} -S ${PARENT_DIR} -B ${build} -G ${GENERATOR}
  -DTARGETDB_SOURCE_DIR=${SOURCE_DIR} -DCONSUMER_DIR=${CONSUMER_DIR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
  -DCMAKE_INSTALL_PREFIX=${stage} ${unfindable})
run(${CMAKE_COMMAND} --build ${build} --parallel 4)

file(WRITE ${WORK_DIR}/board.xml
  "<board id=\"b1\"><cpu id=\"c0\" freq=\"100\"/><cpu id=\"c1\" freq=\"50\"/></board>\n")
set(expected "status=0 path=/DB_ROOT/board:b1/cpu:c0 freq=100")
foreach(program consumer consumer_c)
  run(${build}/${program} ${WORK_DIR}/board.xml)
  expect_output("${expected}")
endforeach()

# The parent has no install rules of its own, and targetdb must add none.
run(${CMAKE_COMMAND} --install ${build})
file(GLOB_RECURSE installed ${stage}/*)
if(installed)
  message(FATAL_ERROR "installing the parent installed targetdb's files: ${installed}")
endif()
