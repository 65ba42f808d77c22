# The libraries' files compiled in combined units (docs/build.md).
#
# Each library of the project (shared, static or plug-in; the test
# generators of tests/tools too) is compiled in combined units of up to
# eight of its files (CMake's unity build): even with the standard library
# and Qt precompiled, each unit pays again for loading them, for the
# templates it instantiates and for its debug information, and a combined
# unit pays once (eight units of vkmfc: 20 CPU seconds combined, 102 apart).
#
# Each file keeps its helpers in an anonymous namespace or makes them
# static. Two files of one library that define the same name there cannot
# share a unit: the later of them is listed in VK_OWN_UNITS (its path under
# the project's top) and compiled on its own. A redefinition error in a
# Unity/unity_N_cxx.cxx names both files. Most of the list are dialogs:
# each names its template tables alike (kItems, kTemplates, registration).
# A file with options of its own (FitsPixels.cpp) is left out by CMake
# itself, and a file kept from the precompiled headers (a false report of
# GCC 12 with them, ObjectInfoText.cpp) stays alone here too. IniFile.cpp,
# Vandor2ImageLocator.cpp, Gdi.cpp, Metafile.cpp and CFits.cpp give a class of a
# header a member of a type of their anonymous namespace, which GCC reports
# (-Wsubobject-linkage) once the file is included in another.
#
# -DVARKOLIN_UNITY=OFF compiles every file alone. On by default with GCC
# only: the clang build of the fuzz targets (scripts/fuzz.sh) compiles each
# file alone, as its warnings were checked.
include(${CMAKE_CURRENT_LIST_DIR}/ProjectTargets.cmake)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_vk_unity_default ON)
else()
  set(_vk_unity_default OFF)
endif()
option(VARKOLIN_UNITY "Compile each library's files in a few combined units" ${_vk_unity_default})

set(VK_OWN_UNITS
  app/AppStrings.cpp
  app/CDlgEditFileName.cpp
  app/CDlgEnvironment.cpp
  app/CDlgRenameSearch.cpp
  app/CDlgYesNoAll.cpp
  app/CDlgZelBlink.cpp
  app/CMainFrame.cpp
  app/MainFrameSearchMenu.cpp
  app/MainFrameWizard.cpp
  comutil/OmbComWindows.cpp
  comutil/win/Gdi.cpp
  comutil/win/Metafile.cpp
  dialogs/CDlgDarkFlat.cpp
  dialogs/CDlgLevel.cpp
  dialogs/CDlgZelAstrometry.cpp
  dialogs/CDlgZelMatching.cpp
  dialogs/CDlgZelNew.cpp
  dialogs/CDlgZelOrbit.cpp
  dialogs/CDlgZelSelectSearch.cpp
  dialogs/CDlgZelSetting.cpp
  identify/CDlgIdentifyEditName.cpp
  identify/CIdentify.cpp
  identify/CMPCObs.cpp
  identify/KeptOrbit.cpp
  identify/OrbitTrials.cpp
  image/CImgMedianComposit.cpp
  imageinfo/CDlgEditHeaderEdit.cpp
  imageinfo/CDlgImageInfo.cpp
  imageinfo/CDlgTextBox.cpp
  imageinfo/D02Strings.cpp
  imageio/CDlgSaveSbig.cpp
  imageio/COmbImageIO_Read.cpp
  imageio/COmbImageIO_Write.cpp
  imageio/IoDialogTemplates.cpp
  platform/astro/AstroTime.cpp
  platform/astro/FixedPoint.cpp
  platform/astro/SkyCoordinates.cpp
  platform/astro/SolarSystem.cpp
  platform/astro/VectorMath.cpp
  platform/chart/COmbSkyData.cpp
  platform/chart/CQuorvane.cpp
  platform/chart/CRecordingQuorvEngine.cpp
  platform/chart/CSkyFrame.cpp
  platform/chart/CViewGeometry.cpp
  platform/formats/CFits.cpp
  platform/formats/CMutoh.cpp
  platform/formats/CSbig.cpp
  platform/mfc/CColorDialog.cpp
  platform/mfc/Icons.cpp
  platform/platesolve/Vandor2ImageLocator.cpp
  platform/win32/IniFile.cpp
  platform/win32/Messages.cpp
  search/CSecondSearch.cpp
  search/CSkyAdjust.cpp
  stepdialogs/CDlgZelFirstSearch.cpp
  stepdialogs/CDlgZelMaskPattern.cpp
  stepdialogs/CDlgZelPositionadjust.cpp
  stepdialogs/CDlgZelSecondSearch.cpp
  stepdialogs/CDlgZelSkyadjust.cpp
  tests/tools/SearchFieldGenerator.cpp
  updater/CDlgUpdate.cpp
  updater/UpdStrings.cpp
  wizard/CDlgWizardPages.cpp
  wizard/WizStrings.cpp
)

# vk_combine_all(): every library of the project in combined units, but
# for the files of VK_OWN_UNITS. Called once, after every folder is added.
function(vk_combine_all)
  if(NOT VARKOLIN_UNITY)
    return()
  endif()
  vk_project_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(SHARED|STATIC|MODULE)_LIBRARY$" OR target MATCHES "^vkpch_")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${folder})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${absolute})
      get_source_file_property(own ${absolute} TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
      if(path IN_LIST VK_OWN_UNITS OR own)
        set_source_files_properties(${absolute} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
