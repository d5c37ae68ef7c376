# A library shows its users only its own headers: they are linked under
# <build>/headers/<target>/ at their usual paths, and that folder, not the
# source tree, is what goes on the include path of whatever links it. A layer
# therefore cannot include a header of a layer it does not link.
function(velto_expose_headers target)
  set(root "${PROJECT_BINARY_DIR}/headers/${target}")
  set(wanted)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
    list(APPEND wanted ${found})
  endforeach()
  # A header renamed or removed loses its link.
  if(EXISTS "${root}")
    file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    foreach(h IN LISTS present)
      if(NOT h IN_LIST wanted)
        file(REMOVE "${root}/${h}")
      endif()
    endforeach()
  endif()
  foreach(h IN LISTS wanted)
    if(NOT IS_SYMLINK "${root}/${h}")
      get_filename_component(dir "${root}/${h}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${h}" "${root}/${h}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# A layer is every source under app/<folder>, built as one library.
function(velto_add_layer target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/${folder}/*.cpp"
    "${PROJECT_SOURCE_DIR}/app/${folder}/*.h")
  list(FILTER sources EXCLUDE REGEX "/app/Shell/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  velto_expose_headers(${target} "app/${folder}")
endfunction()
