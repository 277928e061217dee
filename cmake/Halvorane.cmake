# One static library per module folder: every source in the folder and its subfolders belongs to
# it, so adding a source unit or a subfolder needs no build edit. A subfolder with a CMakeLists.txt
# of its own is a module of its own and is left out. Dependencies point one way, as the folder
# layout says. DEPS are what the module's headers expose (linked publicly); PRIVATE what only its
# sources use, as the C libraries behind the platform layer.
function(halvorane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  file(GLOB_RECURSE own_modules CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(own_module ${own_modules})
    get_filename_component(own_dir "${own_module}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  else()
    # A module whose first unit has not landed yet still takes part in the dependency graph.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Every tests/<Module>/tst_<unit>.cpp is one Qt Test executable linked to its module and the test
# support library (or to LIBS when given). An optional tst_<unit>.cmake beside it adjusts that test (properties, extra
# libraries, a wrapper command); it sees the target and test name as ${test_target}.
function(halvorane_tests module)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT ARG_LIBS)
    set(ARG_LIBS ${module})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  foreach(source ${tests})
    get_filename_component(stem "${source}" NAME_WE)
    set(test_target "${module}_${stem}")
    add_executable(${test_target} "${source}")
    target_link_libraries(${test_target} PRIVATE ${ARG_LIBS} HalvoraneTestSupport Qt6::Test)
    add_test(NAME ${test_target} COMMAND ${test_target})
    set_tests_properties(${test_target} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
    set(extra "${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake")
    if(EXISTS "${extra}")
      include("${extra}")
    endif()
  endforeach()
endfunction()
