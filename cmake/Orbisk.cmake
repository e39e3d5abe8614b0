# orbisk_library(name DIR dir... DEPS lib...): a static library of every .cpp in the folders.
function(orbisk_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    # Not written yet: an empty interface keeps the targets above it linkable.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# orbisk_test(name DEPS lib...): one test program of every .cpp in tests/<name>.
function(orbisk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# orbisk_aml(target OUTDIR dir SOURCES a.asl ...): compile ASL fixtures with iasl
# into dir/<name>.aml at build time; `target` builds them all.
function(orbisk_aml target)
  cmake_parse_arguments(ARG "" "OUTDIR" "SOURCES" ${ARGN})
  find_program(ORBISK_IASL iasl REQUIRED)
  file(MAKE_DIRECTORY ${ARG_OUTDIR})
  set(outputs)
  foreach(source ${ARG_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(absolute ${source} ABSOLUTE)
    set(output ${ARG_OUTDIR}/${stem}.aml)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -DIASL=${ORBISK_IASL} -DPREFIX=${ARG_OUTDIR}/${stem}
                               -DSOURCE=${absolute} -P ${PROJECT_SOURCE_DIR}/cmake/run_iasl.cmake
                       DEPENDS ${absolute} ${PROJECT_SOURCE_DIR}/cmake/run_iasl.cmake VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
