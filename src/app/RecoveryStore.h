#pragma once
#include <cstddef>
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

// The largest header and the largest whole copy that are ever read back. A
// copy is read only after its header has been checked, and never further than
// this, whatever the file's size says.
constexpr std::size_t kMaxRecoveryHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxRecoveryFileBytes = std::size_t{256} << 20;

// Where the copies of this user go: "recovery" in the program's data folder
// (programDataFolderFor), or empty when there is none.
QString recoveryFolderFor(const QString& xdgDataHome, const QString& home, const QString& passwordHome);
// The same from the environment and the password database.
QString defaultRecoveryFolder();
// The folder an earlier version kept its copies in, beside the same data home.
QString formerRecoveryFolder();

// A copy left by an editor that is no longer running, locked by this one until
// it is discarded or released, so no other editor offers it at the same time.
// Only its header has been read; the drawing is read when it is asked for.
class CClaimedCopy {
public:
    CClaimedCopy(int folderFd, std::string baseName, int lockFd, int copyFd, RecoveryCopy header,
                 std::size_t headerBytes);
    ~CClaimedCopy();  // releases: the copy stays for a later start
    CClaimedCopy(CClaimedCopy&& other) noexcept;
    CClaimedCopy& operator=(CClaimedCopy&& other) noexcept;
    CClaimedCopy(const CClaimedCopy&) = delete;

    // The file it belongs to and its time; mapBytes stays empty.
    const RecoveryCopy& copy() const { return header_; }
    // The drawing's bytes, read from the copy that was checked; nullopt when
    // they cannot be read or run past kMaxRecoveryFileBytes.
    std::optional<std::string> readDrawing() const;
    // Deletes the copy's files.
    void discard();
    // Moves the copy into the folder open as folderFd, under its own name, and
    // deletes what is left of it here. False when it stays where it was.
    bool moveInto(int folderFd);

private:
    void close();

    int folderFd_ = -1;
    std::string baseName_;
    int lockFd_ = -1;
    int copyFd_ = -1;
    RecoveryCopy header_;
    std::size_t headerBytes_ = 0;
};

// The folder of recovery copies, shared by every editor of the user. Each editor
// writes only its own copy, named for its process, and holds a lock on its own
// lock file while it runs; the lock goes with the process however it ends, so a
// copy whose lock can be taken belongs to an editor that is gone.
//
// The folder is used only when it is a folder of this user that no one else
// may write to; files in it are never followed through links, and anything
// there that is not a sound copy is set aside (renamed *.aside), never read
// whole and never offered.
class CRecoveryStore {
public:
    explicit CRecoveryStore(const QString& folder);
    ~CRecoveryStore();  // gives up the lock; a copy still there is left for the next start
    CRecoveryStore(const CRecoveryStore&) = delete;
    CRecoveryStore& operator=(const CRecoveryStore&) = delete;

    static QString defaultFolder() { return defaultRecoveryFolder(); }

    bool usable() const { return lockFd_ >= 0; }
    // Why copies cannot be kept, in words for the user, naming the folder;
    // empty while they can.
    const QString& problem() const { return problem_; }
    // This editor's copy, replaced atomically: a reader finds the old or the new
    // copy, never a part. Safe to call from a worker thread.
    bool write(const RecoveryCopy& copy);
    void remove();
    std::string copyPath() const { return folder_ + "/" + baseName_ + ".recovery"; }

    // The copies of editors that are no longer running, newest first. Files of
    // such editors that hold no usable copy are cleaned up on the way.
    std::vector<CClaimedCopy> claimOrphans();
    // Moves the copies that editors no longer running left in folder (where an
    // earlier version kept them) into this one, where they are offered like
    // any other; the folder goes once it is empty. The number moved.
    int adoptCopiesFrom(const QString& folder);

private:
    void refuse(const QString& reason);

    std::string folder_;
    int folderFd_ = -1;
    std::string baseName_;  // <pid>-<start time>-<count>
    int lockFd_ = -1;
    QString problem_;
};
