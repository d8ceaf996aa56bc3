#pragma once
#include <string>

class CChildView;
class EditorHost;

// The folder for what a save in place cannot keep beside the file: "saves" in
// the program's data folder (programDataFolder), or empty when there is none.
std::string savesFolder();

// Asks about each save in place noted in folder that a kill interrupted: Yes
// puts the complete copy of the previous content back, No keeps the file as it
// is and the copy where it is. A save whose copy is no longer whole is only told of.
void offerInterruptedSaves(const std::string& folder, EditorHost& host);

// At start: the view's saves keep their copies in savesFolder(), and what an
// interrupted save left there is offered back.
void prepareSavesInPlace(CChildView& view, EditorHost& host);
