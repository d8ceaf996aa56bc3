#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include <QDir>

#include <QImage>
#include <QString>

#include "files/FileAccess.h"

class QFile;
class QIODevice;

// Pictures named by figures and the background picture: Windows bitmap files.

// Pictures declaring more pixels than this are refused before anything is
// allocated for them (about 256 MB of 32-bit pixels).
constexpr long long kMaxPicturePixels = 64ll * 1024 * 1024;

// What the pictures of one drawing's figures may take together.
constexpr long long kPictureBudgetBytes = 1ll << 30;

// The file-system path a figure's GBK picture name stands for. Windows
// separators become '/', so "pics\a.bmp" names pics/a.bmp.
QString picturePathFromName(const std::string& gbkName);

// The entries of folders as the letter-case look-up sees them. A paint that
// looks up many names differing from their files in letter case, or naming no
// file at all, lists each folder once instead of once a name; the listings
// live as long as this object, so files added later show in the next one.
class CFolderListings {
public:
    // The first entry of folder, in its sorted order, among those filter lists
    // whose name equals name ignoring letter case; empty when there is none.
    QString match(const QDir& folder, QDir::Filters filter, const QString& name);
    // How many folder listings were read from disk.
    int listingsRead() const { return listingsRead_; }

private:
    using Listing = std::unordered_map<QString, QString>;  // case-folded name -> first entry
    std::map<std::pair<QString, int>, Listing> listings_;
    int listingsRead_ = 0;
};

// The file at path when it exists; otherwise, as on Windows, the file whose
// folder and file names match path's ignoring letter case; otherwise path.
// Folders are listed through listings when given.
QString findPictureFile(const QString& path, CFolderListings* listings = nullptr);

// Opens the picture file at path (found as findPictureFile finds it) without
// ever blocking; only a regular file opens. False with *error set otherwise.
bool openPictureFile(const QString& path, QFile& file, FileIdentity* identity, int* error,
                     CFolderListings* listings = nullptr);

enum class PictureProblem { none, unreadable, tooLarge, overBudget };

struct PictureRead {
    QImage picture;  // Format_RGB32; null unless problem is none
    PictureProblem problem = PictureProblem::none;
};

// The BMP picture on the device, as Format_RGB32. Rows stored top-down show
// the right way up, channels narrower than 8 bits are scaled to 0 … 255, and
// pixels the file does not set (cut-off or damaged files) are black. Refused:
// a device that is not a BMP or is broken beyond reading (unreadable), a
// declared size above kMaxPicturePixels (tooLarge) or above budgetBytes of
// 32-bit pixels (overBudget).
PictureRead readBmpPicture(QIODevice& device, long long budgetBytes = kMaxPicturePixels * 4);
// The same from the file at path; unreadable also when the file cannot be opened.
PictureRead readPictureFile(const QString& path);
QImage loadBmpPicture(const QString& path);

// Why a picture is not shown, for the status bar (Chinese); empty for none and
// unreadable, which show nothing and tell nothing.
QString pictureProblemText(PictureProblem problem, const QString& path, long long budgetBytes = kPictureBudgetBytes);

// The pictures of figures by the file they come from: every name of one file
// shares one picture, and the decoded pictures together stay within a budget.
class CPictureStore {
public:
    explicit CPictureStore(long long budgetBytes = kPictureBudgetBytes) : budget_(budgetBytes) {}

    // The picture in the file at path, or a null image. A file is read once;
    // a picture refused for its size or for the budget leaves a notice. The
    // file is looked for through listings when given.
    QImage picture(const QString& path, CFolderListings* listings = nullptr);
    // What the user should learn about refused pictures since the last call
    // (Chinese); empty when there is nothing new. The budget is told once.
    QString takeNotice();
    long long bytesUsed() const { return used_; }

private:
    void tell(PictureProblem problem, const QString& path);

    std::map<FileIdentity, QImage> byFile_;  // null: the file gives no picture
    long long budget_;
    long long used_ = 0;
    bool budgetTold_ = false;
    QString notice_;
};
