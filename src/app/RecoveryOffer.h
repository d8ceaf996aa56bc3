#pragma once

class CChildView;
class CRecoveryKeeper;
class CRecoveryStore;
class EditorHost;

// At start: the copies that editors no longer running left behind, offered in
// one question. Yes restores the newest as unsaved work under its own file's
// path, and keeps it as this editor's own copy before the old one goes (the
// others stay for a later start); No deletes them all. True when a copy was
// restored.
bool offerRecoveryCopies(CRecoveryStore& store, CRecoveryKeeper& keeper, CChildView& view, EditorHost& host);
