#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

// A copy of unsaved work: the drawing's bytes as a save would write them, the
// file they belong to (empty: none yet) and when the copy was taken.
struct RecoveryCopy {
    std::string originalPath;  // UTF-8
    long long takenAtMs = 0;   // milliseconds since the epoch
    std::string mapBytes;
};

// The file of a copy: a few header lines (format, process id, original path,
// time), an empty line, then the drawing's bytes.
std::string encodeRecoveryFile(const RecoveryCopy& copy, long long pid);
std::optional<RecoveryCopy> decodeRecoveryFile(std::string_view file);

// A copy left by an editor that is no longer running, locked by this one until
// it is discarded or released, so no other editor offers it at the same time.
class CClaimedCopy {
public:
    CClaimedCopy(std::string basePath, int lockFd, RecoveryCopy copy);
    ~CClaimedCopy();  // releases: the copy stays for a later start
    CClaimedCopy(CClaimedCopy&& other) noexcept;
    CClaimedCopy& operator=(CClaimedCopy&& other) noexcept;
    CClaimedCopy(const CClaimedCopy&) = delete;

    const RecoveryCopy& copy() const { return copy_; }
    // Deletes the copy's files.
    void discard();

private:
    std::string basePath_;
    int lockFd_;
    RecoveryCopy copy_;
};

// The folder of recovery copies, shared by every editor of the user. Each editor
// writes only its own copy, named for its process, and holds a lock on its own
// lock file while it runs; the lock goes with the process however it ends, so a
// copy whose lock can be taken belongs to an editor that is gone.
class CRecoveryStore {
public:
    explicit CRecoveryStore(const QString& folder);
    ~CRecoveryStore();  // gives up the lock; a copy still there is left for the next start
    CRecoveryStore(const CRecoveryStore&) = delete;
    CRecoveryStore& operator=(const CRecoveryStore&) = delete;

    // AppDataLocation/recovery.
    static QString defaultFolder();

    bool usable() const { return lockFd_ >= 0; }
    // This editor's copy, replaced atomically: a reader finds the old or the new
    // copy, never a part. Safe to call from a worker thread.
    bool write(const RecoveryCopy& copy);
    void remove();
    std::string copyPath() const { return basePath_ + ".recovery"; }

    // The copies of editors that are no longer running, newest first. Files of
    // such editors that hold no usable copy are deleted on the way.
    std::vector<CClaimedCopy> claimOrphans();

private:
    std::optional<CClaimedCopy> claim(const std::string& basePath);

    std::string folder_;
    std::string basePath_;  // folder/<pid>-<start time>-<count>
    int lockFd_ = -1;
};
