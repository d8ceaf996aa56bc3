#pragma once

// What one change of the document touched. The document sends one of these to
// its listeners after every change; each listener looks at what concerns it.
struct DocumentChange {
    bool figures = false;     // the figure list, or a figure in it
    bool sheet = false;       // the sheet's extent or title
    bool savedState = false;  // modified() turned
    bool path = false;        // filePath()
    bool replaced = false;    // New, Open or a recovered copy: every figure before it is gone
    bool settled = false;     // written to its file or replaced: nothing unsaved is left to keep

    DocumentChange& operator|=(const DocumentChange& other) {
        figures |= other.figures;
        sheet |= other.sheet;
        savedState |= other.savedState;
        path |= other.path;
        replaced |= other.replaced;
        settled |= other.settled;
        return *this;
    }
};
