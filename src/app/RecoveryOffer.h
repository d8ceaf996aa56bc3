#pragma once

class CChildView;
class CRecoveryKeeper;
class CRecoveryStore;
class EditorHost;

// At start: the copies that editors no longer running left behind, offered in
// one question whose answers say what they do. 恢复 restores the newest as
// unsaved work under its own file's path, and keeps it as this editor's own
// copy before the old one goes (the others stay for a later start); 以后再说
// (also closing the box) keeps them all for the next start; 丢弃 deletes them,
// several only after a second question that says how many. True when a copy
// was restored.
bool offerRecoveryCopies(CRecoveryStore& store, CRecoveryKeeper& keeper, CChildView& view, EditorHost& host);
