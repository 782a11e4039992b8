# The bit-exact numeric routines (fdlibm ports, float text) must round every operation on its
# own: no fused multiply-add from contraction and no fast-math, whatever the build type or -march.
file(GLOB VYL_STRICT_FP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/core/util/fdlibm_*.cpp
  ${CMAKE_SOURCE_DIR}/src/core/util/float_*.cpp
  ${CMAKE_SOURCE_DIR}/src/core/stdlib/math/*.cpp)
set_source_files_properties(${VYL_STRICT_FP_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-ffp-contract=off;-fno-fast-math")
