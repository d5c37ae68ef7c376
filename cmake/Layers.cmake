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

# A layer of screens: each folder under app/<folder> is built on its own
# (<target>_<Folder>) and sees only its own headers and those of the layers it
# links, so no screen includes another; what links the layer sees them all.
# The screens' parts are left in <target>_SCREENS for settings of their own.
function(velto_add_screens target folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/app/${folder}"
    "${PROJECT_SOURCE_DIR}/app/${folder}/*")
  add_library(${target} STATIC)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  velto_expose_headers(${target} "app/${folder}")
  set(parts)
  foreach(screen IN LISTS entries)
    if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/app/${folder}/${screen}")
      continue()
    endif()
    set(part "${target}_${screen}")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/${folder}/${screen}/*.cpp"
      "${PROJECT_SOURCE_DIR}/app/${folder}/${screen}/*.h")
    add_library(${part} OBJECT ${sources})
    target_link_libraries(${part} PUBLIC ${ARG_LINKS})
    velto_expose_headers(${part} "app/${folder}/${screen}")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${part}>)
    list(APPEND parts ${part})
  endforeach()
  set(${target}_SCREENS ${parts} PARENT_SCOPE)
endfunction()
