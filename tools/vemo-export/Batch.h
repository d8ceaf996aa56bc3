#pragma once
// Batch mode: "vemo-export --to FORMAT --out-dir DIR [-j N] A.map B.map ..."
// converts many drawings into one folder, several at a time.
#include <QString>
#include <QStringList>

#include "Convert.h"

struct BatchRequest {
    QStringList inputs;
    QString outDir;
    ConvertOptions options;
    int jobs = 0;  // drawings converted at a time; 0: one per processor
};

// Each input becomes DIR/its name with the format's extension, through a
// temporary file. One error line per failed file on stderr, a progress bar
// there while it is a terminal, a summary line on stdout. kOk when every file
// was written, kBadInput when any failed (the others are still written).
int runBatch(const BatchRequest& request);
