# The open-licence fonts Velto ships. scripts/fetch-fonts puts them in a cache
# outside the repository; the build copies them to <build>/share/velto/Fonts
# (found from <build>/app/velto as ../share/velto/Fonts) and installation to
# <prefix>/share/velto/Fonts. Without them everything builds and the faces fall
# back to the desktop's own fonts.
if(DEFINED ENV{VELTO_FONT_CACHE})
  set(_velto_font_cache "$ENV{VELTO_FONT_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_velto_font_cache "$ENV{XDG_CACHE_HOME}/velto-fonts")
else()
  set(_velto_font_cache "$ENV{HOME}/.cache/velto-fonts")
endif()
set(VELTO_FONTS_SOURCE "${_velto_font_cache}/fonts" CACHE PATH "Folder of the fonts fetched by scripts/fetch-fonts")
set(VELTO_FONTS_DIR "${PROJECT_BINARY_DIR}/share/velto/Fonts")

# Globbed at every build, so fonts fetched after configuring are picked up.
file(GLOB _velto_font_files CONFIGURE_DEPENDS
  "${VELTO_FONTS_SOURCE}/*.ttf" "${VELTO_FONTS_SOURCE}/*.otf" "${VELTO_FONTS_SOURCE}/*.txt")
if(_velto_font_files)
  file(COPY ${_velto_font_files} DESTINATION "${VELTO_FONTS_DIR}")
  install(FILES ${_velto_font_files} DESTINATION share/velto/Fonts)
else()
  message(STATUS "No fonts in ${VELTO_FONTS_SOURCE}: run scripts/fetch-fonts; until then the faces fall back")
endif()

# Runs from the build tree (tests, tools) find the fonts here.
target_compile_definitions(velto_core PRIVATE VELTO_BUILD_FONTS_DIR="${VELTO_FONTS_DIR}")
