# Targets for the libraries every run needs, linked from their static archives where Debian ships
# them: a shared library costs each start-up its mapping, relocation and symbol binding, which
# for ICU, libstdc++, libedit and their dependencies came to about a third of a trivial run.
# Falls back to the shared libraries where an archive is missing.

option(VYL_STATIC_DEPS "Link ICU, zlib, libfyaml and libedit from static archives" ON)

# vyl_static_or_shared(TARGET NAME DEPS...): an imported target for libNAME.a, or libNAME.so.
function(vyl_static_or_shared target name)
  set(found "")
  if(VYL_STATIC_DEPS)
    find_library(VYL_LIB_${name}_STATIC NAMES lib${name}.a)
    set(found ${VYL_LIB_${name}_STATIC})
  endif()
  if(NOT found)
    find_library(VYL_LIB_${name}_SHARED NAMES ${name} REQUIRED)
    set(found ${VYL_LIB_${name}_SHARED})
  endif()
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${found})
  if(ARGN)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
  endif()
endfunction()

vyl_static_or_shared(vyl_icudata icudata ${CMAKE_DL_LIBS} Threads::Threads)
vyl_static_or_shared(vyl_icuuc icuuc vyl_icudata)
vyl_static_or_shared(vyl_icui18n icui18n vyl_icuuc)
add_library(vyl::icu INTERFACE IMPORTED GLOBAL)
set_target_properties(vyl::icu PROPERTIES INTERFACE_LINK_LIBRARIES "vyl_icui18n;vyl_icuuc;vyl_icudata"
                                           INTERFACE_INCLUDE_DIRECTORIES "${ICU_INCLUDE_DIRS}")

vyl_static_or_shared(vyl::zlib z)
vyl_static_or_shared(vyl::fyaml fyaml Threads::Threads)
set_target_properties(vyl::fyaml PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${FYAML_INCLUDE_DIRS}")

vyl_static_or_shared(vyl_md md)
vyl_static_or_shared(vyl_bsd bsd vyl_md)
vyl_static_or_shared(vyl_tinfo tinfo)
vyl_static_or_shared(vyl::edit edit vyl_tinfo vyl_bsd)
set_target_properties(vyl::edit PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${LIBEDIT_INCLUDE_DIRS}")
