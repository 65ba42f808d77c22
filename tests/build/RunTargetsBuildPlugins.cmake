# Asks the build tool what building the run command's targets (the
# "--target" words of scripts/run.sh) makes from nothing, as on a new
# machine: every command those targets need, whether or not it has been
# run in this folder (ninja -t commands). The chart's two plug-ins, which
# the chart loads when it starts and nothing links, must be linked among
# them. Run with -DSOURCE=<suite> -DBUILD=<a build folder of the suite>
# -DNINJA=<the build tool>.
file(STRINGS "${SOURCE}/scripts/run.sh" lines REGEX "scripts/build.sh")
set(targets)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "--target +[^ ]+" found "${line}")
  foreach(option IN LISTS found)
    string(REGEX REPLACE "--target +" "" name "${option}")
    list(APPEND targets ${name})
  endforeach()
endforeach()
if(NOT targets)
  message(FATAL_ERROR "scripts/run.sh names no target")
endif()

execute_process(
  COMMAND "${NINJA}" -C "${BUILD}" -t commands ${targets}
  RESULT_VARIABLE listed OUTPUT_VARIABLE plan ERROR_VARIABLE out)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "the build tool could not list the commands:\n${out}")
endif()
string(REPLACE ";" " " shown "${targets}")
foreach(library libombsky.so libombsat.so)
  if(NOT plan MATCHES "-o bin/${library}[ \n]")
    message(FATAL_ERROR "building ${shown} leaves bin/${library} unbuilt")
  endif()
endforeach()
message(STATUS "building ${shown} builds both plug-ins")
