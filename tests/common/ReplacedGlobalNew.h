#pragma once
// Replaces the global operator new and delete of a test binary with two functions of its own, so
// that a test can make chosen allocations fail. Include it in exactly one source file of the binary,
// after defining in that file:
//   void* TestAllocate(std::size_t size);  // never returns null; throws std::bad_alloc instead
//   void TestFree(void* p);                // takes null too
#include <cstddef>
#include <new>

void* TestAllocate(std::size_t size);
void TestFree(void* p);

void* operator new(std::size_t size) { return TestAllocate(size); }
void* operator new[](std::size_t size) { return TestAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return TestAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { TestFree(p); }
void operator delete[](void* p) noexcept { TestFree(p); }
void operator delete(void* p, std::size_t) noexcept { TestFree(p); }
void operator delete[](void* p, std::size_t) noexcept { TestFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { TestFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { TestFree(p); }
