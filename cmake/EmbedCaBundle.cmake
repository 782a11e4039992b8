# Turns the build machine's CA certificates (Debian's ca-certificates bundle) into a generated
# C++ source: the HTTP client's built-in certificate bundle.
set(VYL_CA_BUNDLE_FILE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH "PEM bundle built into the program")
if(NOT EXISTS ${VYL_CA_BUNDLE_FILE})
  message(FATAL_ERROR "CA certificate bundle ${VYL_CA_BUNDLE_FILE} not found (install ca-certificates)")
endif()
set(VYL_CA_BUNDLE_GENERATED ${CMAKE_BINARY_DIR}/generated/ca_bundle.cpp)
add_custom_command(
  OUTPUT ${VYL_CA_BUNDLE_GENERATED}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VYL_CA_BUNDLE_GENERATED} -DINPUT=${VYL_CA_BUNDLE_FILE}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_ca_bundle_run.cmake
  DEPENDS ${VYL_CA_BUNDLE_FILE} ${CMAKE_SOURCE_DIR}/cmake/embed_ca_bundle_run.cmake
  COMMENT "Embedding the CA certificate bundle" VERBATIM)
