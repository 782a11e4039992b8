// Opening libzip and resolving the entry points the archive readers call.
#include "core/util/zip_library.h"

#include "core/util/shared_library.h"

#ifndef VYL_ZIP_SONAME
// Used unless the build defines the macro itself. Whatever library is named must match the ABI of
// the zip.h compiled against, since the pointer types come from that header and a lookup by name
// cannot check them.
#define VYL_ZIP_SONAME "libzip.so.4"
#endif

namespace vyl::core::util {

std::string ZipLibrary::load(ZipLibrary& a) {
  using L = SharedLibrary;
  // Each pair ties an exported symbol to its field by text alone, so the compiler cannot notice a
  // misspelt name. A field added to the struct needs a pair here too, or this function leaves it
  // unset.
  return L::open(VYL_ZIP_SONAME, "the zip library",
                 {L::entry("zip_open", a.zip_open), L::entry("zip_open_from_source", a.zip_open_from_source),
                  L::entry("zip_source_buffer_create", a.zip_source_buffer_create),
                  L::entry("zip_source_file_create", a.zip_source_file_create),
                  L::entry("zip_source_free", a.zip_source_free), L::entry("zip_discard", a.zip_discard),
                  L::entry("zip_get_num_entries", a.zip_get_num_entries), L::entry("zip_get_name", a.zip_get_name),
                  L::entry("zip_file_get_external_attributes", a.zip_file_get_external_attributes),
                  L::entry("zip_stat_init", a.zip_stat_init), L::entry("zip_stat_index", a.zip_stat_index),
                  L::entry("zip_fopen_index", a.zip_fopen_index),
                  L::entry("zip_fread", a.zip_fread), L::entry("zip_fclose", a.zip_fclose),
                  L::entry("zip_strerror", a.zip_strerror), L::entry("zip_file_strerror", a.zip_file_strerror),
                  L::entry("zip_error_init", a.zip_error_init),
                  L::entry("zip_error_init_with_code", a.zip_error_init_with_code),
                  L::entry("zip_error_strerror", a.zip_error_strerror), L::entry("zip_error_fini", a.zip_error_fini)});
}

// ZipArchive comes through here for each libzip call, down to every 64 KiB chunk it reads. Its
// open is the first to do so, so a load failure surfaces before any handle exists.
const ZipLibrary& ZipLibrary::get() { return SharedLibrary::once<ZipLibrary>(); }

}  // namespace vyl::core::util
