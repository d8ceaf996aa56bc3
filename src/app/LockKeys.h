#pragma once
#include <optional>

// Whether Caps Lock, Num Lock and Scroll Lock are on, where the window system
// can tell (X11); nullopt elsewhere.
struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

std::optional<LockKeyState> readLockKeys();
