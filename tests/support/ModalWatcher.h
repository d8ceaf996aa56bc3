#pragma once
#include <deque>
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// Answers the modal boxes and popup menus that the code under test opens, so a
// test never waits for a person, and remembers what they showed. A message box
// is answered with the first button queued in answers, else with its "no"
// button (its "yes" button when answerYes is set) if it has one, otherwise with
// its default button; a file dialog is accepted with the next name queued in
// fileNames; any other modal dialog is cancelled; a popup menu is shut. While
// inspect (when set) returns false for a dialog, it is left open a while longer.
class ModalWatcher : public QObject {
public:
    struct Seen {
        QString title;
        QString text;             // a message box's text
        QStringList menuItems;    // a popup menu's items, "-" for separators
        QString className;        // the widget's class, e.g. "QFileDialog"
        QStringList nameFilters;  // a file dialog's filters
        int width = 0;            // a message box's width as shown
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        bool confirmsOverwrite = false;  // the file dialog asks before replacing a file itself
        bool forcesQtWidgets = false;    // the file or colour dialog may not be the desktop's
        QStringList buttons;             // a message box's button texts
    };

    ModalWatcher() {
        connect(&timer_, &QTimer::timeout, this, &ModalWatcher::answer);
        timer_.start(10);
    }

    std::vector<Seen> seen;
    bool answerYes = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;
    std::function<bool(QDialog&)> inspect;

private:
    void answer() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            Seen s;
            s.title = menu->title();
            s.className = QString::fromUtf8(menu->metaObject()->className());
            for (QAction* a : menu->actions()) s.menuItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
            seen.push_back(s);
            menu->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.emplace_back();
            seen.back().title = box->windowTitle();
            seen.back().text = box->text();
            seen.back().className = QStringLiteral("QMessageBox");
            seen.back().width = box->width();
            seen.back().icon = box->icon();
            for (QAbstractButton* b : box->buttons()) seen.back().buttons << b->text();
            QMessageBox::StandardButton wanted = answerYes ? QMessageBox::Yes : QMessageBox::No;
            if (!answers.empty()) {
                wanted = answers.front();
                answers.pop_front();
            }
            QAbstractButton* button = box->button(wanted);
            if (button == nullptr) button = box->defaultButton();
            if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
            if (button != nullptr) button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && !accepting_) {
            if (inspect && !inspect(*dialog)) return;
            auto* files = qobject_cast<QFileDialog*>(dialog);
            seen.emplace_back();
            seen.back().title = dialog->windowTitle();
            seen.back().className = QString::fromUtf8(dialog->metaObject()->className());
            if (files != nullptr) seen.back().nameFilters = files->nameFilters();
            if (const auto* colours = qobject_cast<QColorDialog*>(dialog))
                seen.back().forcesQtWidgets = colours->testOption(QColorDialog::DontUseNativeDialog);
            if (files != nullptr) {
                seen.back().acceptMode = files->acceptMode();
                seen.back().fileMode = files->fileMode();
                seen.back().confirmsOverwrite = !files->testOption(QFileDialog::DontConfirmOverwrite);
                seen.back().forcesQtWidgets = files->testOption(QFileDialog::DontUseNativeDialog);
                if (!fileNames.empty()) {
                    files->selectFile(fileNames.front());
                    fileNames.pop_front();
                    // Accepting may ask a question of its own, answered by later ticks.
                    accepting_ = true;
                    QTimer::singleShot(0, this, [this, files = QPointer<QFileDialog>(files)] {
                        if (files) static_cast<QDialog*>(files)->accept();  // QFileDialog's is protected
                        accepting_ = false;
                    });
                    return;
                }
            }
            dialog->reject();
        }
    }

    QTimer timer_;
    bool accepting_ = false;
};
