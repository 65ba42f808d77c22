# Configures a project of someone else's that takes this suite in as a
# subdirectory, then compiles one source of each library whose paths once
# came from the top of the build (the plate solver reaching for the
# framework's headers). Run with -DSOURCE=<suite> -DWORK=<scratch folder>
# -DGENERATOR=<generator> -DCXX=<compiler>.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/outer")
file(WRITE "${WORK}/outer/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES C CXX)
set(VARKOLIN_BUILD_TESTS OFF CACHE BOOL \"\" FORCE)
add_subdirectory(\"${SOURCE}\" varkolin)
")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${WORK}/outer" -B "${WORK}/build" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Debug
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring as a subdirectory failed:\n${out}")
endif()
# The file alone, or the combined unit that holds it (cmake/Unity.cmake).
set(object varkolin/platform/platesolve/CMakeFiles/qpxpi2.dir/Vandor2ImageLocator.cpp.o)
file(GLOB units RELATIVE "${WORK}/build" "${WORK}/build/varkolin/platform/platesolve/CMakeFiles/qpxpi2.dir/Unity/*.cxx")
foreach(unit IN LISTS units)
  file(READ "${WORK}/build/${unit}" text)
  if(text MATCHES "/Vandor2ImageLocator\\.cpp\"")
    set(object ${unit}.o)
  endif()
endforeach()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target "${object}"
  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "compiling as a subdirectory failed:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
