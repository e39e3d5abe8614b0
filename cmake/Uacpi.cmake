# uACPI 4.0.0, the AML interpreter behind the tables machine, as the static C
# library `uacpi`.
#
# The sources come from the public repository pinned to the 4.0.0 commit, or,
# for builds without internet, from ORBISK_UACPI_SOURCE (a cache variable or
# the environment): the release tarball or an unpacked directory. Either way
# they are copied into the build tree and our patches
# (platform/kovra/tables/patches/*.patch, in name order) applied to the copy;
# the copy is remade whenever the origin or a patch changes.
include_guard(GLOBAL)

set(ORBISK_UACPI_COMMIT e05715b2e6a3ae913aecdb86f4fd2dba30304e45)
set(ORBISK_UACPI_TARBALL_SHA256 47e75e6cbf2eee3ed4af169c262ea584a4015e62cdb4b00894425ce5cc84a0ee)
set(ORBISK_UACPI_SOURCE "" CACHE STRING
    "uACPI 4.0.0 sources: the release .tar.gz or an unpacked directory (empty: fetch from git)")
# The environment counts whenever the cache names nothing, also in a build
# folder first configured without it.
if(ORBISK_UACPI_SOURCE STREQUAL "" AND NOT "$ENV{ORBISK_UACPI_SOURCE}" STREQUAL "")
  set(ORBISK_UACPI_SOURCE "$ENV{ORBISK_UACPI_SOURCE}" CACHE STRING
      "uACPI 4.0.0 sources: the release .tar.gz or an unpacked directory (empty: fetch from git)" FORCE)
endif()

find_program(ORBISK_PATCH patch REQUIRED)
file(GLOB uacpi_patches ${PROJECT_SOURCE_DIR}/platform/kovra/tables/patches/*.patch)
list(SORT uacpi_patches)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${uacpi_patches})

set(uacpi_work ${CMAKE_BINARY_DIR}/_deps/uacpi)
set(uacpi_copy ${uacpi_work}/patched)

# What the copy is made from: the origin and every patch's contents.
set(uacpi_identity "${ORBISK_UACPI_COMMIT}|${ORBISK_UACPI_SOURCE}")
foreach(patch ${uacpi_patches})
  file(SHA256 ${patch} patch_hash)
  string(APPEND uacpi_identity "|${patch_hash}")
endforeach()
string(SHA256 uacpi_identity "${uacpi_identity}")
set(uacpi_stamp_file ${uacpi_work}/patched.stamp)
set(uacpi_stamp "")
if(EXISTS ${uacpi_stamp_file})
  file(READ ${uacpi_stamp_file} uacpi_stamp)
endif()

if(NOT uacpi_stamp STREQUAL uacpi_identity OR NOT EXISTS ${uacpi_copy}/uacpi.cmake)
  file(REMOVE_RECURSE ${uacpi_work})
  file(MAKE_DIRECTORY ${uacpi_work})
  if(ORBISK_UACPI_SOURCE STREQUAL "")
    include(FetchContent)
    FetchContent_Declare(uacpi_upstream
                         GIT_REPOSITORY https://github.com/uACPI/uACPI.git
                         GIT_TAG ${ORBISK_UACPI_COMMIT}
                         SOURCE_DIR ${uacpi_work}/upstream)
    FetchContent_GetProperties(uacpi_upstream)
    if(NOT uacpi_upstream_POPULATED)
      FetchContent_Populate(uacpi_upstream)
    endif()
    set(uacpi_origin ${uacpi_work}/upstream)
  elseif(IS_DIRECTORY ${ORBISK_UACPI_SOURCE})
    set(uacpi_origin ${ORBISK_UACPI_SOURCE})
  elseif(EXISTS ${ORBISK_UACPI_SOURCE})
    file(SHA256 ${ORBISK_UACPI_SOURCE} tarball_hash)
    if(NOT tarball_hash STREQUAL ORBISK_UACPI_TARBALL_SHA256)
      message(FATAL_ERROR "ORBISK_UACPI_SOURCE ${ORBISK_UACPI_SOURCE} is not the uACPI 4.0.0 release "
                          "(sha256 ${tarball_hash}, expected ${ORBISK_UACPI_TARBALL_SHA256})")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${ORBISK_UACPI_SOURCE} DESTINATION ${uacpi_work}/unpacked)
    file(GLOB uacpi_origin LIST_DIRECTORIES true ${uacpi_work}/unpacked/*)
    list(LENGTH uacpi_origin count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${ORBISK_UACPI_SOURCE} does not unpack to one folder")
    endif()
  else()
    message(FATAL_ERROR "ORBISK_UACPI_SOURCE names nothing: ${ORBISK_UACPI_SOURCE}")
  endif()
  if(NOT EXISTS ${uacpi_origin}/uacpi.cmake)
    message(FATAL_ERROR "${uacpi_origin} holds no uACPI sources (uacpi.cmake missing)")
  endif()

  file(COPY ${uacpi_origin}/include ${uacpi_origin}/source ${uacpi_origin}/uacpi.cmake
            ${uacpi_origin}/LICENSE DESTINATION ${uacpi_copy})
  foreach(patch ${uacpi_patches})
    execute_process(COMMAND ${ORBISK_PATCH} -p1 --batch --forward --quiet -i ${patch}
                    WORKING_DIRECTORY ${uacpi_copy} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "uACPI patch ${patch} does not apply:\n${output}")
    endif()
  endforeach()
  # The copy keeps the archive's old times: make every file new, so objects
  # built from an earlier copy are rebuilt (a patch removed must not linger).
  file(GLOB_RECURSE uacpi_files ${uacpi_copy}/*)
  file(TOUCH_NOCREATE ${uacpi_files})
  file(WRITE ${uacpi_stamp_file} "${uacpi_identity}")
  list(LENGTH uacpi_patches count)
  message(STATUS "uACPI 4.0.0 prepared in ${uacpi_copy} (${count} patches)")
endif()

include(${uacpi_copy}/uacpi.cmake)
add_library(uacpi STATIC ${UACPI_SOURCES})
set_target_properties(uacpi PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON POSITION_INDEPENDENT_CODE ON)
target_include_directories(uacpi SYSTEM PUBLIC ${UACPI_INCLUDES})
# Configuration every user of the headers must share.
target_compile_definitions(uacpi PUBLIC UACPI_DEFAULT_LOOP_TIMEOUT_SECONDS=1
                                        UACPI_DEFAULT_LOG_LEVEL=UACPI_LOG_WARN
                                        UACPI_PLAIN_LOG_BUFFER_SIZE=256)
# Its own code, not ours: no -Werror, and g++ 12 -O3 sees a maybe-uninitialized
# in interpreter.c that cannot happen.
target_compile_options(uacpi PRIVATE -Wno-error $<$<C_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
