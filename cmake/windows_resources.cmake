# The resources of a Windows program: the icon (the window program's own images,
# as on the Linux desktop), the version information in English and Russian, and
# the application manifest.
#
#   calc_windows_resources(TARGET
#                          DESCRIPTION_EN "..." DESCRIPTION_RU "..."
#                          [WINDOW])
#
# WINDOW: a program with windows of its own, whose manifest declares per-monitor
# DPI awareness (a console program's window is the console's).
# Does nothing when not building for Windows.

set(CALC_PRODUCT_EN "Engineering calculators")
set(CALC_PRODUCT_RU "Инженерные калькуляторы")

# The icon, written once for every program by a tool built with the build
# machine's own compiler.
function(calc_windows_icon out_var)
  set(ico ${CMAKE_BINARY_DIR}/windows/calculators.ico)
  get_property(done GLOBAL PROPERTY CALC_WINDOWS_ICON_DONE)
  if(NOT done)
    find_program(CALC_HOST_CXX NAMES g++ c++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(tool ${CMAKE_BINARY_DIR}/windows/xpm_to_ico)
    set(tool_source ${PROJECT_SOURCE_DIR}/windows/xpm_to_ico.cpp)
    set(images ${PROJECT_SOURCE_DIR}/cable/icon/cable16.xpm ${PROJECT_SOURCE_DIR}/cable/icon/cable32.xpm)
    add_custom_command(
      OUTPUT ${tool}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
      COMMAND ${CALC_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -o ${tool} ${tool_source}
      DEPENDS ${tool_source}
      COMMENT "The icon tool, for the build machine")
    add_custom_command(
      OUTPUT ${ico}
      COMMAND ${tool} ${images} ${ico}
      DEPENDS ${tool} ${images}
      COMMENT "The programs' icon from the window's icon images")
    add_custom_target(windows_icon DEPENDS ${ico})
    set_property(GLOBAL PROPERTY CALC_WINDOWS_ICON_DONE TRUE)
  endif()
  set(${out_var} ${ico} PARENT_SCOPE)
endfunction()

function(calc_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "DESCRIPTION_EN;DESCRIPTION_RU" "")
  if(NOT arg_DESCRIPTION_EN OR NOT arg_DESCRIPTION_RU)
    message(FATAL_ERROR "calc_windows_resources(${target}): DESCRIPTION_EN and DESCRIPTION_RU are needed")
  endif()
  calc_windows_icon(CALC_ICON_FILE)
  set(CALC_PROGRAM ${target})
  set(CALC_DESCRIPTION_EN "${arg_DESCRIPTION_EN}")
  set(CALC_DESCRIPTION_RU "${arg_DESCRIPTION_RU}")
  string(REPLACE "." "," CALC_RC_VERSION "${PROJECT_VERSION}")
  if(arg_WINDOW)
    # Per-monitor DPI awareness, in the platform's own words beside the manifest.
    set(part ${PROJECT_SOURCE_DIR}/windows/window.manifest.part)
    file(READ ${part} CALC_MANIFEST_DPI)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${part})
  else()
    set(CALC_MANIFEST_DPI "")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/windows/${target})
  set(CALC_MANIFEST_FILE ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/windows/program.manifest.in ${CALC_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/windows/resources.rc.in ${dir}/resources.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/resources.rc)
  set_property(SOURCE ${dir}/resources.rc APPEND PROPERTY OBJECT_DEPENDS ${CALC_ICON_FILE} ${CALC_MANIFEST_FILE})
  add_dependencies(${target} windows_icon)
endfunction()
