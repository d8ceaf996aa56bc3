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
            if (carved_ == stopAt_) prepareSlot();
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
        const std::size_t coming = expectedLive_ - std::min(expectedLive_, live_);
        if (blocks_.empty()) {
            std::swap(blocks_, other.blocks_);
            std::swap(free_, other.free_);
            std::swap(live_, other.live_);
            std::swap(blockSize_, other.blockSize_);
            std::swap(carved_, other.carved_);
            std::swap(stopAt_, other.stopAt_);
            std::swap(page_, other.page_);
            std::swap(pageStart_, other.pageStart_);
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
        if (carved_ == blockSize_) grow();
        if (carved_ == pageStart_) enterPage();
        stopAt_ = std::min(blockSize_, pageStart_);
    }

    // Slots of the newest block are handed out in order, so the pages of its
    // unused tail are never touched and cost no memory.
    void grow() {
        std::size_t slots = blocks_.empty() ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
        const bool huge = slots * sizeof(Slot) >= kHugePage;
        blocks_.emplace_back(newBlock(slots));
        blockSize_ = slots;
        carved_ = 0;
        page_ = 0;
        pageStart_ = huge ? 0 : kNone;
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
        const std::size_t expected = expectedLive_ - std::min(expectedLive_, live_);
        if (expected >= kHugePage / 2 / sizeof(Slot))
            adviseHugePages(blocks_.back().get() + page_ * kHugePage, kHugePage);
        ++page_;
        // The first slot that reaches into the next page; past the block's
        // slots when there is none.
        pageStart_ = page_ * kHugePage / sizeof(Slot);
    }

    void reset() {
        blocks_.clear();
        free_ = nullptr;
        blockSize_ = 0;
        carved_ = 0;
        stopAt_ = 0;
        page_ = 0;
        pageStart_ = kNone;
    }

    std::vector<Block> blocks_;
    Slot* free_ = nullptr;
    std::size_t live_ = 0;
    std::size_t blockSize_ = 0;  // slots in the newest block
    std::size_t carved_ = 0;     // slots of the newest block handed out so far
    std::size_t stopAt_ = 0;     // the first slot not to be handed out before prepareSlot
    // Of the newest block, when it lies on huge pages: the page entered next,
    // and the first slot that reaches into it.
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t page_ = 0;
    std::size_t pageStart_ = kNone;
    std::size_t expectedLive_ = kNotKnown;  // how many objects are expected to live once those coming are made
};
