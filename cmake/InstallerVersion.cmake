# The Windows installer carries the project's version as its product version,
# which Windows Installer reads as major.minor.build with at most 255, 255 and
# 65535, and compares by those three parts alone: a fourth part would give two
# builds that the installer cannot tell apart. Such a version is refused here,
# when configuring, rather than when the installer is made.
#
# Included by the top CMakeLists.txt; also runs as a script, for its test:
#   cmake -DVERSION=1.2.3 -P cmake/InstallerVersion.cmake
function(korv_check_installer_version version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "The version '${version}' is not major.minor.patch: the Windows installer "
                        "carries three parts, each a number, and compares by those alone.")
  endif()
  set(parts major minor patch)
  set(limits 255 255 65535)
  foreach(index 1 2 3)
    math(EXPR position "${index} - 1")
    list(GET parts ${position} part)
    list(GET limits ${position} limit)
    # Compared as text lengths first: math() would overflow on a long number.
    string(LENGTH "${CMAKE_MATCH_${index}}" digits)
    if(digits GREATER 5 OR CMAKE_MATCH_${index} GREATER limit)
      message(FATAL_ERROR "The version '${version}' cannot be carried by a Windows installer: "
                          "its ${part} part is ${CMAKE_MATCH_${index}}, at most ${limit} is allowed "
                          "(major.minor.patch up to 255.255.65535).")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  korv_check_installer_version("${VERSION}")
  message(STATUS "The version '${VERSION}' fits the Windows installer")
endif()
