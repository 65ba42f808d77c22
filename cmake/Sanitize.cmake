# The sanitizers' build (scripts/sanitize.sh: build type Sanitize, every
# unit with AddressSanitizer and UndefinedBehaviorSanitizer at -O0).
#
# The whole search chain on a generated field spends nearly all its time in
# the image operations, the FITS files, the plate solver, the search steps
# and the generators that draw the fields; without optimisation one such
# chain takes minutes under the sanitizers, too long for CI (figures in
# bench/build-results.md). Those libraries are optimised there (-O1), the
# sanitizers' checks still in every unit: the checks are the same, a fault
# in them still fails its test. Everything else (the windows, the test
# programs' own code) keeps -O0, which builds fastest.
set(VK_SANITIZE_OPTIMISED
  qpxcim qpximg qpxfmt qpxios qpxastro vkfft qpxpi2 qpxiom
  vktest_starfield vktest_field vktest_chain)
set(VK_SANITIZE_OPTIMISATION -O1)

# True (in out) when the target is one of those compiled with
# VK_SANITIZE_OPTIMISATION in this build.
function(vk_sanitize_optimised target out)
  if(CMAKE_BUILD_TYPE STREQUAL "Sanitize" AND target IN_LIST VK_SANITIZE_OPTIMISED)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# vk_optimise_sanitized(): gives those libraries their optimisation. Called
# once, after every folder is added.
function(vk_optimise_sanitized)
  foreach(target IN LISTS VK_SANITIZE_OPTIMISED)
    vk_sanitize_optimised(${target} optimised)
    if(optimised AND TARGET ${target})
      target_compile_options(${target} PRIVATE ${VK_SANITIZE_OPTIMISATION})
    endif()
  endforeach()
endfunction()
