// guarded_memory.cc - bytes that begin or end where readable memory does.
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

// Takes away every right to the page at `page_start`.
bool guard(unsigned char* page_start, std::size_t page) {
#if defined(_WIN32)
    DWORD previous;
    return VirtualProtect(page_start, page, PAGE_NOACCESS, &previous) != 0;
#else
    return mprotect(page_start, page, PROT_NONE) == 0;
#endif
}

}  // namespace

GuardedBytes::GuardedBytes(std::size_t size) {
    // The guard page before, whole readable pages for the bytes, then the guard page after.
    const std::size_t page = page_size();
    const std::size_t readable = (size + page - 1) / page * page;
    mapped = page + readable + page;
#if defined(_WIN32)
    void* m = VirtualAlloc(nullptr, mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        m = nullptr;
#endif
    if (m == nullptr)
        return;
    mapping = static_cast<unsigned char*>(m);
    if (!guard(mapping, page) || !guard(mapping + page + readable, page))
        return;
    first = mapping + page;
    end = first + readable;
    data = end - size;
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
