#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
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
            if (newest_.carved == newest_.stopAt) prepareSlot();
            slot = reinterpret_cast<Slot*>(blocks_.back().get()) + newest_.carved++;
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

    // About how many more objects are to be made now, as a reader guesses from
    // what is left of its file, or kNotKnown. It decides only which pages lie
    // on huge pages: a wrong guess costs a little time or memory.
    static constexpr std::size_t kNotKnown = std::numeric_limits<std::size_t>::max();
    void expect(std::size_t more) { expectedLive_ = more > kNotKnown - live_ ? kNotKnown : live_ + more; }

    // Takes over other's objects with the blocks they lie in, and its free
    // slots; other is left empty. The newest block here stays the one that
    // hands out slots: the unused tail of other's newest is never touched.
    void absorb(CObjectPool& other) {
        if (other.blocks_.empty()) return;
        const std::size_t coming = expectedToCome();
        if (blocks_.empty()) {
            std::swap(blocks_, other.blocks_);
            std::swap(free_, other.free_);
            std::swap(live_, other.live_);
            std::swap(newest_, other.newest_);
        } else {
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
        if (expectedLive_ != kNotKnown) expect(coming);
    }

private:
    union Slot {
        Slot* nextFree;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static constexpr std::size_t kFirstBlock = 64;
    static constexpr std::size_t kLargestBlock = 64 * 1024;

    // The newest block is used up, or its next slot reaches into a huge page
    // of it not entered yet.
    void prepareSlot() {
        if (newest_.carved == newest_.size) grow();
        if (newest_.carved == newest_.pageStart) enterPage();
        newest_.stopAt = std::min(newest_.size, newest_.pageStart);
    }

    // Slots of the newest block are handed out in order, so the pages of its
    // unused tail are never touched and cost no memory.
    void grow() {
        std::size_t slots = blocks_.empty() ? kFirstBlock : std::min(newest_.size * 2, kLargestBlock);
        const bool huge = slots * sizeof(Slot) >= kHugePage;
        blocks_.emplace_back(newBlock(slots));
        newest_ = {};
        newest_.size = slots;
        if (huge) newest_.pageStart = 0;
    }

    // Blocks of megabytes lie on huge pages (LargeRoom.h), which took a
    // quarter of the time off loading a large drawing. Such a block's slots
    // fill its room, rounded up to whole huge pages: the rest of its last page
    // would be in memory all the same.
    using Block = LargeRoom;
    // slots: how many are asked for, and then how many the block holds.
    static Block newBlock(std::size_t& slots) {
        std::size_t bytes = slots * sizeof(Slot);
        Block block = takeRoom(bytes, alignof(Slot), false);
        slots = bytes / sizeof(Slot);
        return block;
    }

    // A huge page is in memory whole from its first touch, so each is advised
    // onto one only as the slots reach it, and only when the objects still
    // expected fill half of it at least: the newest page of a drawing just
    // read, mostly empty, then costs only the small pages it touches.
    void enterPage() {
        if (expectedToCome() >= kHugePage / 2 / sizeof(Slot))
            adviseHugePages(blocks_.back().get() + newest_.page * kHugePage, kHugePage);
        ++newest_.page;
        // The first slot that reaches into the next page; past the block's
        // slots when there is none.
        newest_.pageStart = newest_.page * kHugePage / sizeof(Slot);
    }

    // How many more objects are expected to be made.
    std::size_t expectedToCome() const { return expectedLive_ - std::min(expectedLive_, live_); }

    void reset() {
        blocks_.clear();
        free_ = nullptr;
        newest_ = {};
    }

    std::vector<Block> blocks_;
    Slot* free_ = nullptr;
    std::size_t live_ = 0;
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // The newest block, which hands out slots in order.
    struct Newest {
        std::size_t size = 0;    // its slots
        std::size_t carved = 0;  // slots handed out so far
        std::size_t stopAt = 0;  // the first slot not to be handed out before prepareSlot
        // When it lies on huge pages: the page entered next, and the first
        // slot that reaches into it.
        std::size_t page = 0;
        std::size_t pageStart = kNone;
    } newest_;
    std::size_t expectedLive_ = kNotKnown;  // how many objects are expected to live once those coming are made
};
