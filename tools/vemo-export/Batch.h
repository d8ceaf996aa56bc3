#pragma once
// Batch mode: "vemo-export --to FORMAT --out-dir DIR [-j N] A.map B.map ..."
// converts many drawings into one folder, several at a time.
#include <vector>

#include <QByteArray>

#include "Convert.h"

struct BatchRequest {
    std::vector<QByteArray> inputs;  // file names as bytes
    QByteArray outDir;
    ConvertOptions options;
    int jobs = 0;  // drawings converted at a time; 0: one per processor
};

// Each input becomes DIR/its name with the format's extension, through a
// temporary file. Every output is planned before any is written: an input
// whose output would be one of the inputs, or would be another input's
// output too, is refused by name and nothing is written in its place. One
// error line per failed file on stderr, a progress bar there while it is a
// terminal, a summary line on stdout. kOk when every file was written,
// kBadInput when any failed (the others are still written).
int runBatch(const BatchRequest& request);
