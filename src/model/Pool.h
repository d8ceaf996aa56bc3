#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "files/LargeRoom.h"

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
        Slot* slot = free_;
        if (slot) {
            free_ = slot->nextFree;
        } else {
            if (carved_ == blockSize_) grow();
            slot = reinterpret_cast<Slot*>(blocks_.back().get()) + carved_++;
        }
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

    // Takes over other's objects with the blocks they lie in, and its free
    // slots; other is left empty. The newest block here stays the one that
    // hands out slots: the unused tail of other's newest is never touched.
    void absorb(CObjectPool& other) {
        if (other.blocks_.empty()) return;
        if (blocks_.empty()) {
            std::swap(blocks_, other.blocks_);
            std::swap(free_, other.free_);
            std::swap(live_, other.live_);
            std::swap(blockSize_, other.blockSize_);
            std::swap(carved_, other.carved_);
            return;
        }
        blocks_.insert(blocks_.end() - 1, std::make_move_iterator(other.blocks_.begin()),
                       std::make_move_iterator(other.blocks_.end()));
        if (Slot* last = other.free_) {
            while (last->nextFree) last = last->nextFree;
            last->nextFree = free_;
            free_ = other.free_;
        }
        live_ += other.live_;
        other.live_ = 0;
        other.reset();
    }

private:
    union Slot {
        Slot* nextFree;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static constexpr std::size_t kFirstBlock = 64;
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    // Slots of the newest block are handed out in order, so the pages of its
    // unused tail are never touched and cost no memory.
    void grow() {
        std::size_t slots = blocks_.empty() ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
        blocks_.emplace_back(newBlock(slots));
        blockSize_ = slots;
        carved_ = 0;
    }

    // Blocks of megabytes lie on huge pages (LargeRoom.h), which took a
    // quarter of the time off loading a large drawing. The untouched tail of
    // the newest block then costs at most one huge page. Such a block's slots
    // fill its room, rounded up to whole huge pages: the rest of its last page
    // would be in memory all the same.
    using Block = LargeRoom;
    // slots: how many are asked for, and then how many the block holds.
    static Block newBlock(std::size_t& slots) {
        std::size_t bytes = slots * sizeof(Slot);
        Block block = takeRoom(bytes, alignof(Slot));
        slots = bytes / sizeof(Slot);
        return block;
    }

    void reset() {
        blocks_.clear();
        free_ = nullptr;
        blockSize_ = 0;
        carved_ = 0;
    }

    std::vector<Block> blocks_;
    Slot* free_ = nullptr;
    std::size_t live_ = 0;
    std::size_t blockSize_ = 0;  // slots in the newest block
    std::size_t carved_ = 0;     // slots of the newest block handed out so far
};
