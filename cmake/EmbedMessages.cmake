# Turns the error-message bundle into a generated C++ source of vyl_core, so the program
# carries its message texts and never reads them from disk.
set(VYL_MESSAGES_SOURCE ${CMAKE_SOURCE_DIR}/src/core/runtime/error_messages.properties)
set(VYL_MESSAGES_GENERATED ${CMAKE_BINARY_DIR}/generated/error_messages_text.cpp)
add_custom_command(
  OUTPUT ${VYL_MESSAGES_GENERATED}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VYL_MESSAGES_SOURCE} -DOUTPUT=${VYL_MESSAGES_GENERATED}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_messages_run.cmake
  DEPENDS ${VYL_MESSAGES_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/embed_messages_run.cmake
  COMMENT "Embedding the error-message bundle")
target_sources(vyl_core PRIVATE ${VYL_MESSAGES_GENERATED})
