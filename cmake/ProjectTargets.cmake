# vk_project_targets(out): every target defined in the folders of this
# project (under its top, not a project that takes it in).
function(vk_project_targets out)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${here})
    list(APPEND dirs ${below})
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
