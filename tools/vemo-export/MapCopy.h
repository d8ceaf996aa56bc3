#pragma once
// A .map drawing read and written again, without Qt: the part of vemo-export
// that the plain "IN.map OUT.map" form runs before any of Qt is loaded, and
// that the whole exporter shares for its messages.
#include <optional>
#include <string>

#include "model/DrawMap.h"

// Exit codes of vemo-export.
constexpr int kOk = 0;
constexpr int kBadInput = 1;  // unreadable or malformed input (in batch mode: any file failed)
constexpr int kBadUsage = 2;  // wrong command line
constexpr int kNoOutput = 3;  // the output could not be produced or written

// Loads the drawing from path; none when it loaded, else the message naming
// the file as shown.
std::optional<std::string> loadMapFile(CDrawMap& drawing, const std::string& path, const std::string& shown);

// Saves the drawing to path through a temporary file; none when it was
// written, else the message naming the file as shown.
std::optional<std::string> saveMapFile(CDrawMap& drawing, const std::string& path, const std::string& shown);

// What a loaded drawing holds, the line vemo-export prints for it.
std::string drawingSummary(const CDrawMap& drawing, int zoomPercent);

// The plain form "vemo-export IN.map OUT.map" whose names need no escaping
// in messages: true when argv is one, and then *code is its exit code after
// it ran. False, with nothing done, for every other command line.
bool copyPlainMap(int argc, char** argv, int* code);
