// guarded_memory.cc - bytes that end where readable memory ends.
#include "tests/guarded_memory.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

std::size_t page_size() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedBytes::GuardedBytes(std::size_t size) {
    // Whole readable pages for the bytes, then the guard page.
    const std::size_t page = page_size();
    const std::size_t readable = (size + page - 1) / page * page;
    mapped = readable + page;
#if defined(_WIN32)
    void* m = VirtualAlloc(nullptr, mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD previous;
    if (m != nullptr && !VirtualProtect(static_cast<unsigned char*>(m) + readable, page,
                                        PAGE_NOACCESS, &previous)) {
        VirtualFree(m, 0, MEM_RELEASE);
        m = nullptr;
    }
#else
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        m = nullptr;
    } else if (mprotect(static_cast<unsigned char*>(m) + readable, page, PROT_NONE) != 0) {
        munmap(m, mapped);
        m = nullptr;
    }
#endif
    if (m == nullptr)
        return;
    mapping = static_cast<unsigned char*>(m);
    data = mapping + readable - size;
}

GuardedBytes::~GuardedBytes() {
    if (mapping == nullptr)
        return;
#if defined(_WIN32)
    VirtualFree(mapping, 0, MEM_RELEASE);
#else
    munmap(mapping, mapped);
#endif
}
