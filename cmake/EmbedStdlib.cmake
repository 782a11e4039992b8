# Turns the standard-library sources under src/stdlib into one generated C++ source,
# so the program carries its library and never reads it from disk.
file(GLOB VYL_STDLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/stdlib/*.vyl)
set(VYL_STDLIB_GENERATED ${CMAKE_BINARY_DIR}/generated/stdlib_sources.cpp)
# A list argument would be split into separate words on the command line, so pass it joined.
list(JOIN VYL_STDLIB_SOURCES "|" VYL_STDLIB_SOURCES_JOINED)
add_custom_command(
  OUTPUT ${VYL_STDLIB_GENERATED}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VYL_STDLIB_GENERATED} "-DSOURCES=${VYL_STDLIB_SOURCES_JOINED}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_stdlib_run.cmake
  DEPENDS ${VYL_STDLIB_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/embed_stdlib_run.cmake
  COMMENT "Embedding the standard library" VERBATIM)
