// The global operator new and delete of a test program replaced by ones
// that hand every request to TestAllocate, which the program defines (to
// count the bytes asked for, or to fail one request), and free with
// std::free. Include it in one file of a program of its own: every test of
// the program runs on it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// Memory for Size bytes from std::malloc, or std::bad_alloc.
void* TestAllocate(std::size_t Size);

void* operator new(std::size_t Size) {
    return TestAllocate(Size);
}
void* operator new[](std::size_t Size) {
    return TestAllocate(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(Size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t Size, const std::nothrow_t& Tag) noexcept {
    return operator new(Size, Tag);
}
void operator delete(void* P) noexcept {
    std::free(P);
}
void operator delete[](void* P) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete(void* P, const std::nothrow_t&) noexcept {
    std::free(P);
}
void operator delete[](void* P, const std::nothrow_t&) noexcept {
    std::free(P);
}
