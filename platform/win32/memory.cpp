// Movable global memory.
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/kernel.h"

namespace {

struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    unsigned locks = 0;
};

struct GlobalHeap {
    std::mutex mutex;
    std::map<uintptr_t, Block> blocks;  // by handle value
    uintptr_t nextHandle = 0x1000;
};

// Never destroyed: blocks are freed by static destructors of the program.
GlobalHeap& heap() {
    static GlobalHeap* state = new GlobalHeap;
    return *state;
}

// Null, with the last error set, when `memory` is no live block.
Block* Find(GlobalHeap& state, HGLOBAL memory) {
    auto found = state.blocks.find(reinterpret_cast<uintptr_t>(memory));
    if (found != state.blocks.end()) return &found->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

// Blocks are always zero-filled, so runs do not depend on what the
// allocator left behind.
HGLOBAL WINAPI GlobalAlloc(UINT, SIZE_T bytes) {
    GlobalHeap& state = heap();
    std::lock_guard lock(state.mutex);
    Block block{std::unique_ptr<unsigned char[]>(
        new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]())};
    if (block.bytes == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const uintptr_t handle = state.nextHandle;
    state.nextHandle += 0x10;
    state.blocks.emplace(handle, std::move(block));
    return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID WINAPI GlobalLock(HGLOBAL memory) {
    GlobalHeap& state = heap();
    std::lock_guard lock(state.mutex);
    Block* block = Find(state, memory);
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory) {
    GlobalHeap& state = heap();
    std::lock_guard lock(state.mutex);
    Block* block = Find(state, memory);
    if (block == nullptr) return FALSE;
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
    GlobalHeap& state = heap();
    std::lock_guard lock(state.mutex);
    if (state.blocks.erase(reinterpret_cast<uintptr_t>(memory)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    return nullptr;
}
