# Shared compile settings for our own targets.
function(kw_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
endfunction()

# kw_add_library(<name> DIR <folder> [QT <components>] [DEPS <targets>])
# One static library per folder: every .cpp directly in DIR (not in ui/).
# New source files are picked up on the next build without editing CMake.
function(kw_add_library name)
  cmake_parse_arguments(A "" "DIR;ROOT" "DEPS;QT;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${A_DIR}/*.cpp" "${A_DIR}/*.c" "${A_DIR}/*.h")
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM _src "${A_DIR}/${x}")
  endforeach()
  add_library(${name} STATIC ${_src} "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
  kw_target_defaults(${name})
  target_include_directories(${name} PUBLIC "${A_ROOT}")
  foreach(q IN LISTS A_QT)
    target_link_libraries(${name} PUBLIC Qt6::${q})
  endforeach()
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# kw_add_gtest(<name> DIR <folder> LABELS <labels> DEPS <targets>)
# One test program per test folder; each gtest case becomes one ctest test.
function(kw_add_gtest name)
  cmake_parse_arguments(A "" "DIR" "DEPS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${A_DIR}/*.cpp")
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  kw_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kw_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  list(LENGTH A_LABELS _nlabels)
  list(GET A_LABELS 0 _firstlabel)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    TEST_LIST ${name}_TESTS
    PROPERTIES LABELS "${_firstlabel}" TIMEOUT 300
    ENVIRONMENT "KW_SOURCE_DIR=${CMAKE_SOURCE_DIR};KW_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(_nlabels GREATER 1)
    # A list of labels does not survive the discovery's argument passing; set
    # them once the discovered tests exist.
    set(_labelfile "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${_labelfile}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labelfile}")
  endif()
endfunction()
