#pragma once
#include <QMenu>
#include <QMenuBar>

class QToolBar;

#include "app/CommandTable.h"

// Builds Qt menus from the layouts of the command table. Every action carries
// its command id in data(); triggering it runs the command through its enable
// rule, and each menu asks the enable rules and check marks again as it opens.
QMenu* buildMenu(const MenuLayout& layout, QWidget* parent, CommandTarget& target);
void buildMenuBar(QMenuBar& bar, CommandTarget& target);

// Puts the tool bar's commands on it. A button is its menu item's own action,
// given a picture and a tip, so both run, enable and check as one.
void buildToolBar(QToolBar& toolBar, QMenuBar& menus);

// Brings the enabled states and check marks of a menu's items up to date.
void refreshMenu(QMenu& menu, const CommandTarget& target);
void refreshActions(const QList<QAction*>& actions, const CommandTarget& target);

// The action of a command inside a menu tree or a menu bar, or null.
QAction* findAction(QMenu& menu, int id);
QAction* findAction(QMenuBar& menus, int id);
