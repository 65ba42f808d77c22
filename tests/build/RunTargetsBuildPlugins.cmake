# Configures a fresh build folder as the run command does on a new machine
# and asks the build tool, without building, what building the run
# command's targets (the "--target" words of scripts/run.sh) would make:
# the chart's two plug-ins, which the chart loads when it starts and nothing
# links, must be among it. Run with -DSOURCE=<suite> -DWORK=<scratch folder>
# -DGENERATOR=<generator> -DCXX=<compiler>.
file(STRINGS "${SOURCE}/scripts/run.sh" lines REGEX "scripts/build.sh")
set(targets)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "--target +[^ ]+" found "${line}")
  foreach(option IN LISTS found)
    string(REGEX REPLACE "--target +" "" name "${option}")
    list(APPEND targets --target ${name})
  endforeach()
endforeach()
if(NOT targets)
  message(FATAL_ERROR "scripts/run.sh names no target")
endif()

file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
          -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring a fresh build failed:\n${out}")
endif()
# Ninja's dry run lists every step the targets need, nothing done.
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}" ${targets} -- -n
  RESULT_VARIABLE planned OUTPUT_VARIABLE plan ERROR_VARIABLE out)
file(REMOVE_RECURSE "${WORK}")
if(NOT planned EQUAL 0)
  message(FATAL_ERROR "the build tool's dry run failed:\n${out}")
endif()
string(REPLACE ";" " " shown "${targets}")
foreach(library libombsky.so libombsat.so)
  if(NOT plan MATCHES "Linking [^\n]*bin/${library}")
    message(FATAL_ERROR "building ${shown} leaves bin/${library} unbuilt")
  endif()
endforeach()
message(STATUS "building ${shown} builds both plug-ins")
