// The drawing as the bytes a save would write, kept in memory, and the way back
// from them. Where and when such copies go is the application's concern; the
// user's own file is never touched here.
#include <cstdio>
#include <cstdlib>

#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

// The extent and title the drawing had before a copy was taken: a later Open
// whose file breaks off after its first line copies them out, as after any save.
struct DrawingSheet {
    int width;
    int height;
    std::string title;
};

}  // namespace

std::string CChildView::recoverySnapshot() {
    const DrawingSheet kept{drawing.canvasWidth, drawing.canvasHeight, drawing.title};
    copyIn();
    char* data = nullptr;
    std::size_t size = 0;
    std::string bytes;
    if (std::FILE* memory = open_memstream(&data, &size)) {
        bool written = false;
        try {
            CTextArchive archive(memory, CTextArchive::Mode::store);
            drawing.serialize(archive);
            archive.close();
            written = true;
        } catch (const CArchiveException&) {
            written = false;  // out of memory: no copy this time
        }
        std::fclose(memory);
        if (written) bytes.assign(data, size);
        std::free(data);
    }
    drawing.canvasWidth = kept.width;
    drawing.canvasHeight = kept.height;
    drawing.title = kept.title;
    return bytes;
}

bool CChildView::restoreRecoverySnapshot(const std::string& bytes, const std::string& originalPath) {
    // Read only: fmemopen wants a writable buffer but does not write to it in "r" mode.
    std::FILE* memory = bytes.empty() ? nullptr
                                      : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    bool read = memory != nullptr;
    if (memory) {
        try {
            CTextArchive archive(memory, CTextArchive::Mode::load);
            drawing.serialize(archive);
        } catch (const CArchiveException&) {
            read = false;
        }
        std::fclose(memory);
    }
    if (!read) {
        host.showMessage(QString(), QString::fromUtf8(texts::kUnexpectedFormat), MessageIcon::error);
        return false;
    }
    forgetFigureReferences();
    copyOut();
    // The work is unsaved, and Save writes it where the user meant it to go.
    filePath = originalPath;
    noteFileOnDisk(filePath);
    modified = 1;
    clearHistory();  // its steps named the figures that are gone
    host.requestRepaint();
    return true;
}
