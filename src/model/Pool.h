#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Fixed-size objects carved from growing blocks, with a free list for reuse.
// When the last object goes, the blocks go too, so emptying a large drawing
// gives its memory back.
template <class T>
class CObjectPool {
public:
    CObjectPool() = default;
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    T* make() {
        if (!free_) grow();
        Slot* slot = free_;
        free_ = slot->nextFree;
        ++live_;
        return ::new (static_cast<void*>(slot->storage)) T();
    }

    void release(T* object) {
        object->~T();
        Slot* slot = reinterpret_cast<Slot*>(object);
        slot->nextFree = free_;
        free_ = slot;
        if (--live_ == 0) reset();
    }

    std::size_t liveCount() const { return live_; }

private:
    union Slot {
        Slot* nextFree;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static constexpr std::size_t kFirstBlock = 64;
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    void grow() {
        const std::size_t size = blocks_.empty() ? kFirstBlock : std::min(nextSize_, kLargestBlock);
        nextSize_ = size * 2;
        blocks_.emplace_back(new Slot[size]);
        Slot* block = blocks_.back().get();
        for (std::size_t i = size; i-- > 0;) {
            block[i].nextFree = free_;
            free_ = &block[i];
        }
    }

    void reset() {
        blocks_.clear();
        free_ = nullptr;
        nextSize_ = kFirstBlock;
    }

    std::vector<std::unique_ptr<Slot[]>> blocks_;
    Slot* free_ = nullptr;
    std::size_t live_ = 0;
    std::size_t nextSize_ = kFirstBlock;
};
