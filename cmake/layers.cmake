# The layers, held by the build. Every module includes by path from the top
# ("scene/growth.h"), but a target sees only the folders of the libraries
# it links: each folder is shown through a link of its own,
# build/include/<folder>/<folder> -> the source folder, and that is the public
# include directory of the folder's libraries. An include of a folder that
# a target does not depend on (an upward include: scene/ reaching into host/)
# finds no such file and fails to build.
#
#   quindle_headers(TARGET FOLDER)   FOLDER relative to the source root,
#                                    e.g. scene or tests/support/growth_scan
function(quindle_headers target folder)
  string(REPLACE "/" "_" id "${folder}")
  set(root "${CMAKE_BINARY_DIR}/include/${id}")
  if(NOT IS_SYMLINK "${root}/${folder}")
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
