#pragma once
#include <vector>

#include <QString>

class CChildView;

// What carries the commands out. The canvas comes first; the few commands the
// canvas does not own (About, the manual, exit, the status and tool bars) go to
// the frame.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual CChildView& view() = 0;
    virtual const CChildView& view() const = 0;
    virtual void showAbout() = 0;
    virtual void showManual() = 0;
    virtual void exitApplication() = 0;
    virtual void toggleStatusBar() = 0;
    virtual bool statusBarShown() const = 0;
    virtual void toggleToolBar() = 0;
    virtual bool toolBarShown() const = 0;
    // After any command has run, whoever asked for it.
    virtual void commandDone() {}
};

// One command: everything about an id lives in this one row.
struct Command {
    int id;
    const char* text;                       // menu text (UTF-8); "" for accelerator-only commands
    const char* prompt;                     // string-table prompt, "prompt\nshort name"; "" for none
    const char* keys;                       // accelerators in portable form, ";"-separated; "" for none
    void (*run)(CommandTarget&);            // null: nothing handles it
    bool (*enabled)(const CommandTarget&);  // null: always enabled
    bool (*checked)(const CommandTarget&);  // null: carries no check mark
    // null: the prompt is the fixed one; otherwise the prompt of the moment
    QString (*currentPrompt)(const CommandTarget&) = nullptr;
    // null: the menu text is the fixed one; otherwise the text of the moment
    QString (*currentText)(const Command&, const CommandTarget&) = nullptr;
};

const std::vector<Command>& commandTable();
const Command* findCommand(int id);

// The status-bar prompt of a command: the part of its string before "\n".
QString promptOf(const Command& command);
// The menu text without its access key and keys: what a screen reader names.
QString plainNameOf(const Command& command);
// A tool button's tip: the menu text without its access key, then its keys.
QString toolTipOf(const Command& command);
// The same as it reads at the moment, for the commands whose prompt changes.
QString promptOf(const Command& command, const CommandTarget& target);
// The menu text and the tool button's tip as they read at the moment.
QString textOf(const Command& command, const CommandTarget& target);
QString toolTipOf(const Command& command, const CommandTarget& target);
bool isEnabled(const Command& command, const CommandTarget& target);

// Runs a command if its enable rule allows it, the way menus, the context menu
// and accelerators all run them. False when nothing ran.
bool runCommand(int id, CommandTarget& target);

// Menu layouts: which ids appear where. The texts come from the table.
struct MenuEntry {
    enum Kind { command, separator, submenu } kind;
    int id = 0;                        // command
    const char* title = "";            // submenu
    std::vector<MenuEntry> entries{};  // submenu
};

struct MenuLayout {
    const char* title;
    std::vector<MenuEntry> entries;
};

// Menu 128, the menu bar, left to right.
const std::vector<MenuLayout>& menuBarLayout();
// The tool bar "工具栏": the menus' items a click away; separators part the groups.
const MenuLayout& toolBarLayout();
// Menu 148, the popup "快速操作".
const MenuLayout& contextMenuLayout();
