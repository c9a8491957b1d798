# The library's sources, listed in this one place. The shared library and the
# unit tests that link its objects (targetdb_core) and the fuzzers (which
# compile the same sources again with their own instrumentation) all take
# them from here.
#
# TARGETDB_LAYERS      the library's folders under src/, from the top layer down
# TARGETDB_SOURCES     every .cpp file in them
# TARGETDB_SUPPORT_SOURCES
#                      the support library of src/support/ (atomic file
#                      replacement, XML names and characters), which the
#                      shared library and the command-line tool both link
# targetdb_add_objects(NAME [EXTRA_SOURCES...])
#                      an object library of those sources (plus any extra
#                      ones) compiled as the library is: hidden visibility,
#                      exporting the four entry points, include/ and src/ as
#                      its only include directories
# targetdb_add_support(NAME)
#                      the support library, static and position-independent,
#                      compiled once for the shared library and the tool; its
#                      headers are its only include directory, so that the
#                      tool reaches nothing else of src/
get_filename_component(TARGETDB_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(TARGETDB_LAYERS api database source sax model util platform)
set(TARGETDB_SOURCES)
foreach(layer ${TARGETDB_LAYERS})
  if(NOT IS_DIRECTORY ${TARGETDB_ROOT_DIR}/src/${layer})
    message(FATAL_ERROR "the library folder src/${layer} is missing")
  endif()
  file(GLOB layer_sources CONFIGURE_DEPENDS ${TARGETDB_ROOT_DIR}/src/${layer}/*.cpp)
  list(APPEND TARGETDB_SOURCES ${layer_sources})
endforeach()
unset(layer_sources)
file(GLOB TARGETDB_SUPPORT_SOURCES CONFIGURE_DEPENDS ${TARGETDB_ROOT_DIR}/src/support/*.cpp)

function(targetdb_add_objects name)
  add_library(${name} OBJECT ${TARGETDB_SOURCES} ${ARGN})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PUBLIC TARGETDB_BUILDING_LIBRARY)
  target_include_directories(${name} PUBLIC ${TARGETDB_ROOT_DIR}/include ${TARGETDB_ROOT_DIR}/src)
  target_link_libraries(${name} PUBLIC XercesC::XercesC ${CMAKE_DL_LIBS})
endfunction()

function(targetdb_add_support name)
  add_library(${name} STATIC ${TARGETDB_SUPPORT_SOURCES})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${TARGETDB_ROOT_DIR}/src/support)
endfunction()
