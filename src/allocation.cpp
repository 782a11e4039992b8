// The program's `operator new`, over the allocator it is linked with.
//
// The allocator's own `operator new` aborts the process when memory runs out, since it is
// written in C and cannot throw. Here a failed allocation throws `std::bad_alloc` as C++
// requires, so that the evaluator's handlers see it: a string too long for memory becomes the
// evaluation error "The resulting string is too large to hold in memory." rather than a crash.
// Deallocation stays the allocator's own, which frees what these return.
#include <mimalloc.h>

#include <cstddef>
#include <new>

void* operator new(std::size_t size) {
  if (void* p = mi_new_nothrow(size)) [[likely]]
    return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
  if (void* p = mi_new_nothrow(size)) [[likely]]
    return p;
  throw std::bad_alloc();
}
