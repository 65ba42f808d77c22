# How many jobs scripts/build.sh lets the build run: the number a user sets
# in CMAKE_BUILD_PARALLEL_LEVEL, else one per processor. The script runs from
# a copy in a scratch folder with a stand-in cmake on PATH that writes down
# its arguments and the variable it sees (so nothing is configured or built);
# the count is then worked out as cmake --build does: --parallel N wins, the
# variable counts without it. Run with -DSOURCE=<suite> -DWORK=<scratch>.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/suite/scripts" "${WORK}/bin")
configure_file("${SOURCE}/scripts/build.sh" "${WORK}/suite/scripts/build.sh" COPYONLY)
file(WRITE "${WORK}/bin/cmake"
  "#!/bin/sh\n"
  "if [ \"$1\" = --build ]; then\n"
  "  printf 'args %s\\nlevel %s\\n' \"$*\" \"\${CMAKE_BUILD_PARALLEL_LEVEL-unset}\" > \"${WORK}/build-call\"\n"
  "fi\n")
file(CHMOD "${WORK}/bin/cmake" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

execute_process(COMMAND nproc OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE)

# setting|what the variable is set to ("-" leaves it unset)|jobs expected
set(cases
  "unset|-|${processors}"
  "empty|EMPTY|${processors}"
  "three|3|3"
  "one|1|1")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 level)
  list(GET fields 2 expected)
  set(environment "PATH=${WORK}/bin:$ENV{PATH}")
  if(level STREQUAL "-")
    set(clear --unset=CMAKE_BUILD_PARALLEL_LEVEL)
  else()
    set(clear)
    if(level STREQUAL "EMPTY")
      list(APPEND environment "CMAKE_BUILD_PARALLEL_LEVEL=")
    else()
      list(APPEND environment "CMAKE_BUILD_PARALLEL_LEVEL=${level}")
    endif()
  endif()
  file(REMOVE "${WORK}/build-call")
  execute_process(
    COMMAND env ${clear} ${environment} bash "${WORK}/suite/scripts/build.sh" --target vrkapp
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${WORK}/build-call")
    string(APPEND failures "${name}: the script ended with ${rc} before building:\n${out}\n")
    continue()
  endif()
  file(STRINGS "${WORK}/build-call" call)
  list(GET call 0 args)
  list(GET call 1 seen)
  string(REGEX REPLACE "^level " "" seen "${seen}")
  if(args MATCHES "--parallel ([0-9]+)")
    set(jobs "${CMAKE_MATCH_1}")
  elseif(NOT seen STREQUAL "unset" AND NOT seen STREQUAL "")
    set(jobs "${seen}")
  else()
    set(jobs "the build tool's own default")
  endif()
  if(NOT jobs STREQUAL expected)
    string(APPEND failures "${name}: ${jobs} jobs, expected ${expected} (${args})\n")
  endif()
  if(NOT args MATCHES "--target vrkapp")
    string(APPEND failures "${name}: the target was not passed on (${args})\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
