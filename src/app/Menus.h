#pragma once
#include <QMenu>
#include <QMenuBar>

#include "app/CommandTable.h"

// Builds Qt menus from the layouts of the command table. Every action carries
// its command id in data(); triggering it runs the command through its enable
// rule, and each menu asks the enable rules and check marks again as it opens.
QMenu* buildMenu(const MenuLayout& layout, QWidget* parent, CommandTarget& target);
void buildMenuBar(QMenuBar& bar, CommandTarget& target);

// Brings the enabled states and check marks of a menu's items up to date.
void refreshMenu(QMenu& menu, const CommandTarget& target);

// The action of a command inside a menu tree, or null.
QAction* findAction(QMenu& menu, int id);
