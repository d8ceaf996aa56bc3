#pragma once
#include <cstddef>
#include <memory>
#include <new>

#include <sys/mman.h>

// Room for the large stores of a drawing: its figures' blocks, its index, a
// file read whole. From a huge page's size on, room is rounded up to whole
// huge pages, lies on their bounds and is advised onto them where the system
// offers them: a large drawing then costs a few page faults instead of
// thousands. Pages are taken only as they are first touched.
struct RoomRelease {
    std::align_val_t alignment;
    void operator()(std::byte* room) const { ::operator delete(room, alignment); }
};
using LargeRoom = std::unique_ptr<std::byte[], RoomRelease>;

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Advises bytes from at, on huge pages' bounds, onto huge pages. Advice
// only: the room works without it.
inline void adviseHugePages(std::byte* at, std::size_t bytes) { madvise(at, bytes, MADV_HUGEPAGE); }

// Room for at least bytes, aligned for objects of alignment; bytes becomes
// the size of the room. wholeOnHugePages false leaves the advice of a large
// room to the caller, page by page.
inline LargeRoom takeRoom(std::size_t& bytes, std::size_t alignment, bool wholeOnHugePages = true) {
    const bool huge = bytes >= kHugePage;
    if (huge) bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const std::align_val_t along{huge ? kHugePage : alignment};
    LargeRoom room(static_cast<std::byte*>(::operator new(bytes, along)), RoomRelease{along});
    if (huge && wholeOnHugePages) adviseHugePages(room.get(), bytes);
    return room;
}
