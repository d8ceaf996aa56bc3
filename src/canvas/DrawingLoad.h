#pragma once
#include <string>

#include "files/TextData.h"
#include "model/DrawMap.h"
#include "model/ViewTransform.h"

// A drawing file read into a drawing and a view of its own, on whichever
// thread calls read(), so that the drawing being edited is not touched while
// it is read; the user-interface thread takes the result over afterwards, or
// throws it away.
class CDrawingLoad {
public:
    enum class Outcome {
        pending,      // read() has not finished
        opened,       // drawing holds the file
        unreadable,   // missing, unreadable or not a regular file: fileError says why
        badFormat,    // the first line is not a drawing's
        illegalData,  // the second line does not scan
        stopped,      // stop() came first: what was read is to be thrown away
    };

    explicit CDrawingLoad(std::string path);
    CDrawingLoad(const CDrawingLoad&) = delete;
    CDrawingLoad& operator=(const CDrawingLoad&) = delete;

    // Reads the file; once. May run on another thread than the rest.
    void read();
    // Asks a read in progress to end early (any thread).
    void stop() { progress_.stop = true; }
    // How much of the file has been read, 0 to 100 (any thread).
    int percent() const { return progress_.percent(); }

    const std::string& path() const { return path_; }
    // The results, once read() has returned.
    Outcome outcome() const { return outcome_; }
    int fileError() const { return fileError_; }

    ViewTransform view;
    CDrawMap drawing{view};

private:
    std::string path_;
    ReadProgress progress_;
    Outcome outcome_ = Outcome::pending;
    int fileError_ = 0;
};
