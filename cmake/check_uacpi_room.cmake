# cmake -DSOURCE_DIR=... -DLISTS=... -P check_uacpi_room.cmake
# Fails when a source outside the tables machine includes <uacpi/...>, or a
# target outside it gets uACPI's include folders (see UacpiRoom.cmake).
cmake_minimum_required(VERSION 3.25)
set(faults "")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.c ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
     ${SOURCE_DIR}/platform/*.c ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h
     ${SOURCE_DIR}/tests/*.c ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/bench/*.c ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/fuzz/*.c ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
foreach(source ${sources})
  if(source MATCHES "^(platform/kovra/tables|tests/tables)/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]uacpi/")
  foreach(line ${lines})
    string(APPEND faults "  ${source}: ${line}\n")
  endforeach()
endforeach()

file(READ ${LISTS}/uacpi.room uacpi_dirs)
file(GLOB lists ${LISTS}/*.includes)
if(NOT lists)
  string(APPEND faults "  no target's include folders were generated in ${LISTS}\n")
endif()
foreach(list ${lists})
  get_filename_component(target ${list} NAME_WE)
  file(READ ${list} dirs)
  foreach(dir ${uacpi_dirs})
    if(dir IN_LIST dirs)
      string(APPEND faults "  target ${target} gets uACPI's include folder ${dir}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "uACPI reaches beyond platform/kovra/tables:\n${faults}")
endif()
list(LENGTH sources source_count)
list(LENGTH lists target_count)
message(STATUS "uACPI stays in platform/kovra/tables (${source_count} sources, ${target_count} targets checked)")
