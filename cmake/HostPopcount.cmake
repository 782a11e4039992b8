# The hash tries find a child by counting the bits below it in a 32-bit map, at every level of
# every lookup. Without the instruction the count is a dozen dependent operations, which roughly
# doubles the time of a map read. Every x86-64 processor of the last fifteen years has it, but the
# compiler's default target does not assume it, so it is enabled when the building machine runs
# it. Configure with -DVYL_HOST_HAS_POPCNT=OFF to build a binary for older processors.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT CMAKE_CROSSCOMPILING)
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_FLAGS -mpopcnt)
  check_cxx_source_runs("
    int main(int argc, char**) {
      __builtin_cpu_init();
      if (!__builtin_cpu_supports(\"popcnt\")) return 1;
      return __builtin_popcount(static_cast<unsigned>(argc) + 6u) == 3 ? 0 : 1;
    }" VYL_HOST_HAS_POPCNT)
  unset(CMAKE_REQUIRED_FLAGS)
  if(VYL_HOST_HAS_POPCNT)
    add_compile_options(-mpopcnt)
  endif()
endif()
