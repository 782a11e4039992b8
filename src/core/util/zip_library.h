// `ZipLibrary`: libzip, opened on the first zip archive a run reads.
#pragma once

#include <zip.h>

#include <string>

namespace vyl::core::util {

// The libzip entry points for reading archives (module-path archives, packages). Writing
// packages needs none of them: those archives are written by hand over zlib.
struct ZipLibrary {
  decltype(&::zip_open) zip_open;
  decltype(&::zip_open_from_source) zip_open_from_source;
  decltype(&::zip_source_buffer_create) zip_source_buffer_create;
  decltype(&::zip_source_file_create) zip_source_file_create;
  decltype(&::zip_source_free) zip_source_free;
  decltype(&::zip_discard) zip_discard;
  decltype(&::zip_get_num_entries) zip_get_num_entries;
  decltype(&::zip_get_name) zip_get_name;
  decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes;
  decltype(&::zip_stat_init) zip_stat_init;
  decltype(&::zip_stat_index) zip_stat_index;
  decltype(&::zip_fopen_index) zip_fopen_index;
  decltype(&::zip_fread) zip_fread;
  decltype(&::zip_fclose) zip_fclose;
  decltype(&::zip_strerror) zip_strerror;
  decltype(&::zip_file_strerror) zip_file_strerror;
  decltype(&::zip_error_init) zip_error_init;
  decltype(&::zip_error_init_with_code) zip_error_init_with_code;
  decltype(&::zip_error_strerror) zip_error_strerror;
  decltype(&::zip_error_fini) zip_error_fini;

  // The loaded library; throws util::IoError naming it when it cannot be loaded (every call).
  static const ZipLibrary& get();
  static std::string load(ZipLibrary& api);
};

}  // namespace vyl::core::util
