#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include <sys/types.h>

// Writing a file so that a failure or a crash never loses both the old and the
// new content, and the file keeps its owner, group, permissions and links.

// Fills an open stream with the new content; 0, or the errno of the failure.
using ContentWriter = std::function<int(std::FILE*)>;

// Saves into path (into the file a symbolic link points to). Normally the
// content goes to a temporary file beside the target, is flushed to disk and
// renamed over it, with the target's owner, group and permissions. A file with
// more than one link, or whose owner cannot be given to the new file, or that
// lies in a folder the writer cannot add files to, is written in place instead,
// after a complete copy has been written to the backup "path~" where the
// folder allows one. 0, or the errno (or kNotARegularFile) of the failure.
int saveFileSafely(std::string path, const ContentWriter& write);

// Flushes to the disk the folder entry of path, so that a file just renamed
// into place there is still there after a crash.
void syncFolderOf(const std::string& path);

// The temporary file a writer with process id pid uses for the target: a short
// name beside it that fits whatever the target's name is, recognisable by the
// writer's id, and the same for every writer's save of one target.
std::string temporaryPathFor(const std::string& target, pid_t pid);

// The steps of a save, for tests to watch: flushed when the new content is on
// the disk, replaced when it has taken the target's place.
enum class SaveStep { flushed, replaced };
void watchSaveSteps(std::function<void(SaveStep)> watcher);
