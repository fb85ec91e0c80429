// memory.cc - calloc and free for the AmigaOS layer, on exec's AllocMem.
//
// AllocMem wants the size back when the block is freed, so each block starts with a header that
// holds it. The headers are kept in a list, so that whatever the program did not free is given
// back when it ends: AmigaOS frees nothing a program leaves behind.
#include <cstdlib>
#include <cstring>

#include "amiga/containers.h"
#include "amiga/layer.h"

namespace {

struct Block {
    Block* next;
    Block* previous;
    std::uint32_t size;  ///< the whole allocation, this header with it
    std::uint32_t pad;   ///< keeps what follows on a multiple of 8, as AllocMem's own blocks are
};

Block* blocks = nullptr;

void* allocate(std::size_t size, std::uint32_t requirements) {
    if (size > UINT32_MAX - sizeof(Block))
        return nullptr;
    const auto whole = static_cast<std::uint32_t>(size + sizeof(Block));
    auto* block = static_cast<Block*>(exec_AllocMem(whole, requirements));
    if (block == nullptr)
        return nullptr;
    block->size = whole;
    block->previous = nullptr;
    block->next = blocks;
    if (blocks != nullptr)
        blocks->previous = block;
    blocks = block;
    return block + 1;
}

void give_back(Block* block) {
    if (block->previous != nullptr)
        block->previous->next = block->next;
    else
        blocks = block->next;
    if (block->next != nullptr)
        block->next->previous = block->previous;
    exec_FreeMem(block, block->size);
}

}  // namespace

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return allocate(count * size, MEMF_ANY | MEMF_CLEAR);
}

void free(void* pointer) noexcept {
    if (pointer != nullptr)
        give_back(static_cast<Block*>(pointer) - 1);
}

void release_all_memory() {
    while (blocks != nullptr)
        give_back(blocks);
}

namespace {

bool container_memory_short = false;

}  // namespace

bool out_of_container_memory() {
    return container_memory_short;
}

void note_container_memory_short() {
    container_memory_short = true;
}
