# cmake -DIASL=... -DPREFIX=... -DSOURCE=... -P run_iasl.cmake
# iasl prints its banner and remarks on success; only a failure is worth
# showing, and then all of it.
execute_process(COMMAND ${IASL} -p ${PREFIX} ${SOURCE}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
file(WRITE ${PREFIX}.iasl.log "${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "iasl failed on ${SOURCE}:\n${output}")
endif()
