# Builds the web application with Vite and compiles its assets into a C source (GResource).
find_program(NPX npx REQUIRED)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
set(KV_WEB ${CMAKE_SOURCE_DIR}/web)
set(KV_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(KV_WEB_C ${CMAKE_BINARY_DIR}/web-ressources.c)
file(GLOB_RECURSE KV_WEB_SOURCES CONFIGURE_DEPENDS ${KV_WEB}/src/* ${KV_WEB}/public/*)
list(FILTER KV_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${KV_WEB_C}
  COMMAND ${NPX} tsc --noEmit -p ${KV_WEB}/tsconfig.json
  COMMAND ${NPX} vite build --logLevel warn --outDir ${KV_WEB_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -DDIST=${KV_WEB_DIST} -DPREFIXE=/io/kestrava/app
          -DSORTIE=${CMAKE_BINARY_DIR}/web-ressources.xml -P ${CMAKE_SOURCE_DIR}/cmake/ressources_xml.cmake
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${KV_WEB_DIST} --generate-source
          --target=${KV_WEB_C} ${CMAKE_BINARY_DIR}/web-ressources.xml
  DEPENDS ${KV_WEB_SOURCES} ${KV_WEB}/index.html ${KV_WEB}/package.json ${KV_WEB}/vite.config.ts
          ${KV_WEB}/tsconfig.json
  WORKING_DIRECTORY ${KV_WEB}
  COMMENT "Web application (Vite) compiled into the executable"
  VERBATIM)
