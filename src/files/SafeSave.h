#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

// Writing a file so that a failure or a crash never loses both the old and the
// new content, and the file keeps its owner, group, permissions and links.

// Fills an open stream with the new content; 0, or the errno of the failure.
using ContentWriter = std::function<int(std::FILE*)>;
// A writer of bytes that live as long as it is used.
ContentWriter writerOfBytes(std::string_view bytes);

// What a save in place kept of the file's previous content.
struct PreviousCopy {
    // The complete copy of the previous content; empty when the save made none.
    std::string path;
    // path is the backup "path~" beside the file, where users look for it.
    bool besideFile = false;
    // The save failed and the file could not be given its old bytes back, so
    // the copy is the only whole previous content.
    bool fileDamaged = false;
};

// Saves into path (into the file a symbolic link points to). Normally the
// content goes to a temporary file beside the target, is flushed to disk and
// renamed over it, with the target's owner, group and permissions. A file with
// more than one link, or whose owner cannot be given to the new file, or that
// lies in a folder the writer cannot add files to, is written in place instead:
// the new content is made whole in memory, a complete copy of the previous
// content goes to the backup "path~" (the previous version) or, where that
// cannot be written, into spareFolder (a folder of the program's own; empty:
// none), and while the file is written a note in spareFolder names both
// (SaveJournal.h), so that the next start finds what a kill interrupted. A
// failure gives the file its old bytes back; without a place for the copy the
// file is not touched. 0, or the errno (or kNotARegularFile, kNoPlaceForCopy)
// of the failure; *kept says where the previous content went.
int saveFileSafely(std::string path, const ContentWriter& write, const std::string& spareFolder = std::string(),
                   PreviousCopy* kept = nullptr);

// Whether the process pid, a writer of some earlier save, still runs; our own
// id counts as an earlier process's that had it.
bool isWriterRunning(pid_t pid);

// A new file made whole beside its target and renamed over it only when all is
// written, for files made in one go (pictures, documents): a failure at any step
// leaves the old file as it was and no temporary file behind. A link is written
// through to the file it points to; the new file takes the old one's
// permissions, a new one the umask's. Each step answers 0 or the errno (or
// kNotARegularFile) of the failure; after one failure every later step repeats it.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target);
    ~ReplacingFile();  // an uncommitted temporary file is removed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file; a folder or special file in the target's place is refused.
    int open();
    // Buffered: a failure may show at a later write or at commit.
    int write(const char* bytes, std::size_t count);
    // Flushes the bytes to the disk and renames the file over the target.
    int commit();
    // Removes the temporary file; the target stays as it was.
    void discard();
    // The first failure, 0 while there is none.
    int failure() const { return failure_; }

private:
    int fail(int error);
    int flushBuffer();
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int failure_ = 0;
    bool targetExists_ = false;
    mode_t targetMode_ = 0;
    std::string buffer_;
};

// Flushes to the disk the folder entry of path, so that a file just renamed
// into place there is still there after a crash.
void syncFolderOf(const std::string& path);

// The temporary file a writer with process id pid uses for the target: a short
// name beside it that fits whatever the target's name is, recognisable by the
// writer's id, and the same for every writer's save of one target.
std::string temporaryPathFor(const std::string& target, pid_t pid);

// The steps of a save, for tests to watch: flushed when the new content is on
// the disk, replaced when it has taken the target's place; writtenInPlace when
// a save in place has flushed the new content over the old, before its note goes.
enum class SaveStep { flushed, replaced, writtenInPlace };
void watchSaveSteps(std::function<void(SaveStep)> watcher);
