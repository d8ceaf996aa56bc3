/*
 * Records on disk which file is being overwritten in place, and later sorts out the records whose
 * writers are gone. writeSaveNote encodes the paths and prints of both contents into a file named
 * after the target's hash and the writer's process id. findInterruptedSaves decodes such files
 * again and compares the prints with what the target and its copy hold now. What it returns is
 * meant for putCopyBack or forgetInterruptedSave. No state is kept in memory between calls: the
 * notes in the folder carry it all.
 */
#include "files/SaveJournal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileAccess.h"
#include "files/SafeSave.h"

namespace {

// A note is a few fields, each ended by a NUL byte: no path can hold one.
constexpr char kNoteFormat[] = "VemoSaveNote 1";
constexpr char kNoteSuffix[] = ".saving";
constexpr std::size_t kLongestNote = 64 * 1024;

// The order of the fields is the format: decodeNote picks them by index, so a change here needs
// the same change there.
std::string encodeNote(const SaveNote& note, pid_t writer) {
    std::string bytes;
    for (const std::string& field :
         {std::string(kNoteFormat), std::to_string(writer), note.target, note.copy, std::to_string(note.before.size),
          std::to_string(note.before.hash), std::to_string(note.after.size), std::to_string(note.after.hash)}) {
        bytes += field;
        bytes += '\0';
    }
    return bytes;
}

// strtoull alone would accept blanks and signs, hence the check for digits. Twenty digits are
// enough for the largest 64-bit value, 18446744073709551615; a larger twenty-digit number comes
// back as that maximum.
std::optional<std::uint64_t> numberIn(const std::string& field) {
    if (field.empty() || field.size() > 20 || field.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoull(field.c_str(), nullptr, 10);
}

struct DecodedNote {
    SaveNote note;
    pid_t writer = 0;
};

std::optional<DecodedNote> decodeNote(std::string_view bytes) {
    std::vector<std::string> fields;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        // Bytes after the last NUL mean a note cut short, which is refused whole.
        if (end == std::string_view::npos) return std::nullopt;
        fields.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (fields.size() != 8 || fields[0] != kNoteFormat || fields[2].empty() || fields[3].empty()) return std::nullopt;
    const auto writer = numberIn(fields[1]);
    const auto beforeSize = numberIn(fields[4]), beforeHash = numberIn(fields[5]);
    const auto afterSize = numberIn(fields[6]), afterHash = numberIn(fields[7]);
    // The bound on the writer keeps the cast to pid_t below from overflowing.
    if (!writer || *writer > 999999999 || !beforeSize || !beforeHash || !afterSize || !afterHash) return std::nullopt;
    return DecodedNote{{fields[2], fields[3], {*beforeSize, *beforeHash}, {*afterSize, *afterHash}},
                       static_cast<pid_t>(*writer)};
}

// One process saving the same target again gets the same name, so its new note replaces the old
// one. The tag is 16 hex digits and the ending NUL, 17 bytes.
std::string notePath(const std::string& folder, const std::string& target, pid_t writer) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hashBytes(target)));
    return folder + "/" + tag + "." + std::to_string(writer) + kNoteSuffix;
}

// The whole regular file at path, read only when it is no longer than limit.
std::optional<std::string> readSmallFile(const std::string& path, std::uint64_t limit) {
    int error = 0;
    const int fd = openRegularFileForReading(path, &error);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string bytes;
    // The size is checked before any byte is read, so an oversized file costs no memory.
    const bool read =
        fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) <= limit && readRest(fd, &bytes) == 0;
    close(fd);
    if (!read) return std::nullopt;
    return bytes;
}

// Whether the file at path holds the content of print whole.
bool holds(const std::string& path, const ContentPrint& print) {
    // A file longer than the print's size cannot match, so it is turned down without being read.
    const std::optional<std::string> bytes = readSmallFile(path, print.size);
    return bytes && printOf(*bytes) == print;
}

int ownFolderError(const std::string& folder) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place ends in ENOTDIR.
    if (lstat(folder.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (info.st_uid != geteuid() || (info.st_mode & 022) != 0) return EACCES;
    return 0;
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

ContentPrint printOf(std::string_view bytes) { return {bytes.size(), hashBytes(bytes)}; }

int useOwnFolder(const std::string& folder) {
    // For "/a/b/c" the loop makes "/a" and "/a/b", and the line after it the folder itself.
    // Failures of mkdir are ignored, as folders that exist already cause them too; the final check
    // decides.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    return ownFolderError(folder);
}

std::string writeSaveNote(const std::string& folder, const SaveNote& note) {
    const std::string path = notePath(folder, note.target, getpid());
    const std::string bytes = encodeNote(note, getpid());
    // No spare folder is passed on, so saving the note does not ask for a note of its own.
    const int error = useOwnFolder(folder) != 0 ? EACCES : saveFileSafely(path, writerOfBytes(bytes));
    return error == 0 ? path : std::string();
}

void removeSaveNote(const std::string& notePath) {
    if (unlink(notePath.c_str()) == 0) syncFolderOf(notePath);
}

std::vector<InterruptedSave> findInterruptedSaves(const std::string& folder) {
    std::vector<InterruptedSave> found;
    // Notes are read only from a folder no one else can have put them in.
    if (ownFolderError(folder) != 0) return found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!endsWith(name, kNoteSuffix)) continue;
        const std::string path = folder + "/" + name;
        const std::optional<std::string> bytes = readSmallFile(path, kLongestNote);
        const std::optional<DecodedNote> decoded = bytes ? decodeNote(*bytes) : std::nullopt;
        if (!decoded) continue;
        // This must come before the contents are compared: a save that has not yet changed a byte
        // still shows the old content whole, and its note would be removed too early.
        if (isWriterRunning(decoded->writer)) continue;  // a save going on now
        const SaveNote& note = decoded->note;
        if (holds(note.target, note.after) || holds(note.target, note.before)) {
            removeSaveNote(path);
            continue;
        }
        found.push_back({path, note, holds(note.copy, note.before)});
    }
    closedir(dir);
    return found;
}

int putCopyBack(const InterruptedSave& save) {
    const std::optional<std::string> copy = readSmallFile(save.note.copy, save.note.before.size);
    // Checked again, because the copy may have changed since findInterruptedSaves looked at it.
    if (!copy || printOf(*copy) != save.note.before) return EIO;
    // Opened without O_TRUNC, so the file keeps its bytes until the overwrite starts. A symbolic
    // link now in the target's place makes the open fail.
    const int fd = open(save.note.target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    int error = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ? kNotARegularFile : overwriteInPlace(fd, *copy);
    // A failed close counts as a failed restore, but does not hide an earlier error.
    if (close(fd) != 0 && error == 0) error = errno;
    // After a failure the note stays, so a later search can find the save again.
    if (error == 0) removeSaveNote(save.notePath);
    return error;
}

void forgetInterruptedSave(const InterruptedSave& save) { removeSaveNote(save.notePath); }
