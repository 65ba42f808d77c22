# Precompiled headers shared across the build (docs/build.md).
#
# Most of a translation unit's compile time here is spent parsing the
# standard library and Qt Widgets, the same text in every unit.
# A few small owner targets parse it once; every other target reuses their
# result (REUSE_FROM). GCC takes a precompiled header only when the unit is
# compiled like its owner (-fPIC, the optimisation level), so
# there is one owner per kind of target:
#
#   vkpch_std     libraries that call no Qt: the standard library
#   vkpch_qt      libraries made of windows (vkmfc and the two programs'
#                 libraries): the standard library and Qt Widgets
#   vkpch_std_optimised
#                 (the sanitizers' build only) the libraries it optimises
#                 (cmake/Sanitize.cmake): the standard library
#
# The test programs take none: with the standard library precompiled, GCC 12
# reports reads and copies out of bounds inside std::string (-Warray-bounds,
# -Wstringop-overread) in several test units, false reports that it keeps
# quiet about when the unit parses the headers itself. They are compiled in
# combined units instead (tests/CMakeLists.txt).
#
# Qt stays out of the libraries that must not call it (image operations,
# file formats, the search, the orbits): their units see only what they
# include. Nothing of our own is precompiled, so editing one of our headers
# rebuilds only the units that include it.
#
# -DVARKOLIN_PCH=OFF builds without (to check that each unit includes what
# it uses). On by default with GCC only: clang (scripts/fuzz.sh) refuses a
# precompiled header made with other macro definitions, and every shared
# library defines one of its own.
include(${CMAKE_CURRENT_LIST_DIR}/ProjectTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Sanitize.cmake)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_vk_pch_default ON)
else()
  set(_vk_pch_default OFF)
endif()
option(VARKOLIN_PCH "Share precompiled headers of the standard library and Qt" ${_vk_pch_default})

set(VK_PCH_STD
  <algorithm> <array> <atomic> <cerrno> <chrono> <climits> <cmath> <condition_variable>
  <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <deque> <filesystem> <fstream>
  <functional> <iterator> <limits> <map> <memory> <mutex> <new> <optional> <random> <set>
  <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <unordered_map>
  <utility> <vector>)
set(VK_PCH_QT
  <QAbstractButton> <QAction> <QApplication> <QCheckBox> <QClipboard> <QComboBox>
  <QCoreApplication> <QCursor> <QDockWidget> <QEvent> <QFileDialog> <QFont> <QFontMetrics>
  <QGuiApplication> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget>
  <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu> <QMenuBar> <QMessageBox> <QMimeData>
  <QMouseEvent> <QPainter> <QPixmap> <QPlainTextEdit> <QPointer> <QPushButton> <QScreen>
  <QString> <QStyle> <QTimer> <QToolBar> <QTreeView> <QUrl> <QWidget>)
# Libraries whose units are mostly windows: they take the Qt headers too.
set(VK_PCH_QT_LIBRARIES vkmfc vrkappcore vrkmapcore)
# Targets left to themselves: ombcom hides every symbol it does not export
# by name (its units must parse every declaration under -fvisibility=hidden);
# vkcomwin defines _DEFAULT_SOURCE (FluidSynth's flags), which changes what
# the C library's headers declare; vk_open_delay (bench) is written in C.
set(VK_PCH_NONE ombcom vkcomwin vk_open_delay)

if(VARKOLIN_PCH)
  set(_vk_pch_dir ${CMAKE_CURRENT_LIST_DIR})

  add_library(vkpch_std OBJECT ${_vk_pch_dir}/PchOwner.cpp)
  target_precompile_headers(vkpch_std PRIVATE ${VK_PCH_STD})

  # The libraries the sanitizers' build optimises (cmake/Sanitize.cmake)
  # need the standard library precompiled at their own optimisation.
  if(CMAKE_BUILD_TYPE STREQUAL "Sanitize")
    add_library(vkpch_std_optimised OBJECT ${_vk_pch_dir}/PchOwner.cpp)
    target_precompile_headers(vkpch_std_optimised PRIVATE ${VK_PCH_STD})
    target_compile_options(vkpch_std_optimised PRIVATE ${VK_SANITIZE_OPTIMISATION})
  endif()

  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(vkpch_qt OBJECT ${_vk_pch_dir}/PchOwner.cpp)
  target_precompile_headers(vkpch_qt PRIVATE ${VK_PCH_STD} ${VK_PCH_QT})
  target_link_libraries(vkpch_qt PRIVATE Qt6::Widgets)
endif()

# vk_precompile_all(): every library of this project (the
# folders under its top, not a project that takes it in) reuses the owner of
# its kind. Called once, after every folder is added.
function(vk_precompile_all)
  if(NOT VARKOLIN_PCH)
    return()
  endif()
  vk_project_targets(targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^vkpch_" OR target IN_LIST VK_PCH_NONE)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED|STATIC|MODULE)_LIBRARY$")
      vk_sanitize_optimised(${target} optimised)
      if(optimised)
        target_precompile_headers(${target} REUSE_FROM vkpch_std_optimised)
      elseif(target IN_LIST VK_PCH_QT_LIBRARIES)
        target_precompile_headers(${target} REUSE_FROM vkpch_qt)
      else()
        target_precompile_headers(${target} REUSE_FROM vkpch_std)
      endif()
    endif()
  endforeach()
endfunction()
