# pelmora_include_root(<target> [BASE <dir>] <path>...): gives <target> an include root of
# its own in the build tree that holds only the named directories or headers (paths
# relative to BASE, default src/), as symlinks into the sources. Includes keep their
# usual form ("data/zip_lookup.h"), but a header of a layer the target does not link
# cannot be reached from it by accident.
function(pelmora_include_root target)
  cmake_parse_arguments(ARG "" "BASE" "" ${ARGN})
  if(NOT ARG_BASE)
    set(ARG_BASE ${PROJECT_SOURCE_DIR}/src)
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  # Removing the root removes the links only, never what they point at.
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARG_UNPARSED_ARGUMENTS)
    if(NOT EXISTS ${ARG_BASE}/${path})
      message(FATAL_ERROR "pelmora_include_root(${target}): no ${ARG_BASE}/${path}")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${ARG_BASE}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
