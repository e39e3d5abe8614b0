# uACPI stays below platform/kovra/tables: no other target may get its include
# folders, and no source elsewhere may include <uacpi/...>. The test
# `uacpi_room` checks both against the build as generated.
include_guard(GLOBAL)

# The targets that may see uACPI: itself, the tables machine, and the tables
# machine's own tests (they show our fixes to uACPI through its API).
set(ORBISK_UACPI_ROOM uacpi kovra_tables test_tables)

function(orbisk_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    orbisk_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(orbisk_check_uacpi_room)
  set(lists ${CMAKE_BINARY_DIR}/uacpi_room)
  file(REMOVE_RECURSE ${lists})
  file(GENERATE OUTPUT ${lists}/uacpi.room
       CONTENT "$<TARGET_PROPERTY:uacpi,INTERFACE_INCLUDE_DIRECTORIES>")
  orbisk_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(kind ${target} TYPE)
    if(target IN_LIST ORBISK_UACPI_ROOM OR NOT kind MATCHES "LIBRARY|EXECUTABLE"
       OR kind STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    # Evaluated for the target: its own folders and every linked library's.
    file(GENERATE OUTPUT ${lists}/${target}.includes
         CONTENT "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  endforeach()
  add_test(NAME uacpi_room
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLISTS=${lists}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_uacpi_room.cmake)
  set_tests_properties(uacpi_room PROPERTIES LABELS tables)
endfunction()
