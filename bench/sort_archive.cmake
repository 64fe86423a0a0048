# Stores an archive's members again, sorted by name:
#   cmake -DAR=<ar> -DLIBRARY=<archive> -P sort_archive.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${AR} t ${LIBRARY} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" members "${listing}")
list(SORT members)
set(work ${LIBRARY}.members)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${AR} x ${LIBRARY} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${LIBRARY})
execute_process(COMMAND ${AR} qcs ${LIBRARY} ${members} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${work})
