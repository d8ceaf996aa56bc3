#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Notes of saves in place. Before a save writes over a file it keeps a
// complete copy of the previous content, and for as long as the file may hold
// parts of both contents a note in the program's own folder names the file,
// the copy and what both contents were. A note still there at the next start
// is a save that a kill interrupted.

// Enough of a content to tell it from another: its length and hash.
struct ContentPrint {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const ContentPrint&, const ContentPrint&) = default;
};
ContentPrint printOf(std::string_view bytes);

struct SaveNote {
    std::string target;   // the file written in place
    std::string copy;     // the complete copy of its previous content
    ContentPrint before;  // the previous content
    ContentPrint after;   // the new content
};

// Makes folder (0700) where it is missing. 0 when it is a folder of this user
// that no one else may write into, otherwise why not (EACCES for a folder of
// someone else's or open to others, ENOTDIR for something else).
int useOwnFolder(const std::string& folder);

// For the save: the note of this process's save of note.target, written whole
// into folder; its path, or empty when it cannot be written.
std::string writeSaveNote(const std::string& folder, const SaveNote& note);
void removeSaveNote(const std::string& notePath);

// A save that a kill interrupted: the file holds neither content whole.
struct InterruptedSave {
    std::string notePath;
    SaveNote note;
    bool copyIntact = false;  // the copy still holds the whole previous content
};

// The notes in folder of writers no longer running. Those whose file holds one
// of its two contents whole (the kill came before the first byte changed or
// after the last) are removed on the way: nothing was lost there.
std::vector<InterruptedSave> findInterruptedSaves(const std::string& folder);
// Writes the intact copy back over the file, in place as the save did, then
// removes the note. 0, or the errno (EIO: the copy is not whole) of the failure.
int putCopyBack(const InterruptedSave& save);
// The file stays as it is and the copy where it is; only the note goes.
void forgetInterruptedSave(const InterruptedSave& save);
