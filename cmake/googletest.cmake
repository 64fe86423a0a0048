# GoogleTest and gMock, cross-built from Debian's sources (package
# googletest), and merokast_add_gtest() for the test programs.  Included by
# the top level before the strict warning flags, which gtest's own sources
# do not meet.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${GTEST_SOURCE_DIR}: run scripts/setup.sh")
endif()

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# SYSTEM: our -Werror does not reach into gtest's headers.
add_subdirectory("${GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

# merokast_add_gtest(<target> [USES_DISPLAY] <sources>...)
# A test program linked with gtest_main and gMock.  ctest lists its tests when
# it starts (PRE_TEST: listing needs Wine, which the build does not start)
# and runs each test as a process of its own under Wine, labelled with the
# program's name (ctest -L <target>).  Every test gets the virtual display
# (DISPLAY, from scripts/test.sh) and LC_ALL=pl_PL.UTF-8 (scripts/wine-run.sh).
# USES_DISPLAY: the tests show windows (message boxes).  They then run one at
# a time among all such tests: all processes share one desktop, and boxes of
# tests run side by side have been seen to take each other's activation, so
# a hook saw one box activated two or three times.
function(merokast_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "USES_DISPLAY" "" "")
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock)
  # MEROKAST_GTEST: scripts/wine-run.sh checks these runs for gtest's closing line.
  set(properties LABELS ${target} ENVIRONMENT MEROKAST_GTEST=1)
  if(arg_USES_DISPLAY)
    list(APPEND properties RESOURCE_LOCK display)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
