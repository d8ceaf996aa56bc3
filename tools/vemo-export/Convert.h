#pragma once
// One drawing converted: loaded from its .map file and written as a .map file
// or as a picture of its sheet, painted exactly as the editor's export paints it.
#include <optional>

#include <QByteArray>
#include <QString>

#include "MapCopy.h"  // the exit codes
#include "model/DrawMap.h"
#include "render/SheetFiles.h"

struct ConvertOptions {
    std::optional<PictureFormat> picture;  // none: a .map file
    std::optional<int> zoom;               // instead of the file's
    int bmpBits = 24;
    bool grid = false;
};

// File names are bytes here, as the system has them (see FileNames.h).

// Loads the drawing; an empty result when it loaded, else the message.
std::optional<QString> loadDrawing(CDrawMap& drawing, const QByteArray& path);

// The editor's start-up look of the drawing's sheet (its default background).
SheetLook startupSheet(const CDrawMap& drawing);

struct Converted {
    int code = kOk;
    QString error;   // why it failed, naming the file
    QString notice;  // pictures that could not be shown, when any
};

// Writes the loaded drawing (its view the file's) to output: a PDF is dated
// when its input was last changed, so one input always gives the same bytes.
Converted writeDrawing(CDrawMap& drawing, const QByteArray& input, const QByteArray& output,
                       const ConvertOptions& options);

// Loads input and writes it to output.
Converted convertDrawing(const QByteArray& input, const QByteArray& output, const ConvertOptions& options);
