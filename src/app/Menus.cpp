/*
 * Turns the layouts of the command table into menus and a tool bar, and brings their items up to
 * date with the editor. The command id in an action's data ties it to its command, for refreshing
 * as well as for searching. The menu bar has to be filled before buildToolBar runs, because the
 * buttons are looked up among its actions. The connections hold the target by reference, so it
 * must live as long as the menus can be used.
 */
#include "app/Menus.h"

#include <QAction>
#include <QToolBar>

#include "app/ToolIcons.h"

namespace {

// Declared ahead because makeMenu and addEntries call each other, once for each level of submenus.
void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries, CommandTarget& target);

QAction* addCommand(QMenu& menu, int id, CommandTarget& target) {
    const Command* command = findCommand(id);
    Q_ASSERT(command != nullptr);
    QAction* action = menu.addAction(QString::fromUtf8(command->text));
    action->setData(id);
    action->setStatusTip(promptOf(*command));
    // Settled here because the check mark that refreshActions sets later shows only on a checkable
    // action.
    action->setCheckable(command->checked != nullptr);
    // Shortcuts are not set on the action: the frame's accelerator table owns the
    // keys, and the text already shows them after its tab.
    QObject::connect(action, &QAction::triggered, &menu, [id, &target] { runCommand(id, target); });
    return action;
}

QMenu* makeMenu(const char* title, const std::vector<MenuEntry>& entries, QWidget* parent, CommandTarget& target) {
    auto* menu = new QMenu(QString::fromUtf8(title), parent);
    addEntries(*menu, entries, target);
    // A submenu is made here too and has its own connection, so each level is refreshed when it
    // opens.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &target] { refreshMenu(*menu, target); });
    return menu;
}

void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries, CommandTarget& target) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::command: addCommand(menu, entry.id, target); break;
        case MenuEntry::separator: menu.addSeparator(); break;
        case MenuEntry::submenu: menu.addMenu(makeMenu(entry.title, entry.entries, &menu, target)); break;
        }
    }
}

}  // namespace

QMenu* buildMenu(const MenuLayout& layout, QWidget* parent, CommandTarget& target) {
    return makeMenu(layout.title, layout.entries, parent, target);
}

void buildMenuBar(QMenuBar& bar, CommandTarget& target) {
    for (const MenuLayout& layout : menuBarLayout()) bar.addMenu(buildMenu(layout, &bar, target));
}

void buildToolBar(QToolBar& toolBar, QMenuBar& menus) {
    toolBar.setWindowTitle(QString::fromUtf8(toolBarLayout().title));
    for (const MenuEntry& entry : toolBarLayout().entries) {
        if (entry.kind == MenuEntry::separator) {
            toolBar.addSeparator();
            continue;
        }
        // The search covers only the menus, so a command on the tool bar must also have a menu
        // item.
        QAction* action = findAction(menus, entry.id);
        Q_ASSERT(action != nullptr);
        action->setIcon(commandIcon(entry.id));
        action->setIconVisibleInMenu(false);  // menu items keep their look and their check marks
        const Command& command = *findCommand(entry.id);
        action->setToolTip(toolTipOf(command));
        toolBar.addAction(action);
        // A screen reader would read the menu text's access key and keys out.
        QWidget* button = toolBar.widgetForAction(action);
        button->setAccessibleName(plainNameOf(command));
        if (!promptOf(command).isEmpty()) button->setAccessibleDescription(promptOf(command));
    }
}

void refreshMenu(QMenu& menu, const CommandTarget& target) { refreshActions(menu.actions(), target); }

void refreshActions(const QList<QAction*>& actions, const CommandTarget& target) {
    for (QAction* action : actions) {
        // Separators and submenu titles carry no command id; their empty data would read as 0.
        if (action->isSeparator() || action->menu() != nullptr) continue;
        const Command* command = findCommand(action->data().toInt());
        if (command == nullptr) continue;
        // A command without a run function stays grey, and its enable rule is not asked.
        action->setEnabled(command->run != nullptr && isEnabled(*command, target));
        action->setStatusTip(promptOf(*command, target));
        // Only texts that vary with the editor's state are written again; the tip goes with them,
        // since buildToolBar set it explicitly and it would keep the old wording.
        if (command->currentText != nullptr) {
            action->setText(textOf(*command, target));
            action->setToolTip(toolTipOf(*command, target));
        }
        // setChecked emits toggled but not triggered, so a refresh cannot run the command.
        if (command->checked != nullptr) action->setChecked(command->checked(target));
    }
}

// Searches depth first in menu order, so the first match wins. A submenu's own action is never
// returned, only what is inside it.
QAction* findAction(QMenu& menu, int id) {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = findAction(*sub, id)) return found;
        } else if (!action->isSeparator() && action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

QAction* findAction(QMenuBar& menus, int id) {
    for (QAction* top : menus.actions()) {
        if (QMenu* menu = top->menu())
            if (QAction* found = findAction(*menu, id)) return found;
    }
    return nullptr;
}
