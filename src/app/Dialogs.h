#pragma once
#include <QDialog>
#include <QFont>
#include <QLocale>
#include <QMessageBox>

#include "canvas/EditorHost.h"

class QFileDialog;
class QLineEdit;

// A button of a message box and the text it shows in place of its own.
struct ButtonText {
    QMessageBox::StandardButton button;
    QString text;
};

// Every message box of the program, made wide enough that its caption shows
// whole in the title bar. escapeButton (when given) also answers the close box.
QMessageBox::StandardButton runMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                          QMessageBox::StandardButton escapeButton = QMessageBox::NoButton,
                                          const QList<ButtonText>& buttonTexts = {});
// The width a window needs for its caption: the text and the title bar's icon and buttons.
int captionWidth(const QWidget& window, const QString& caption);

// The interface's language, which Qt's own widgets follow too: Chinese dates,
// month names, numbers and sizes whatever the user's locale.
QLocale interfaceLocale();

// Qt's own file dialog, where the platform offers no dialog of the desktop's:
// its list shows sizes and dates in the interface's language, and it opens
// wide enough for the name, size, type and date columns. A desktop's dialog
// speaks the desktop's language and sizes itself; it is left alone.
void fitQtFileDialog(QFileDialog& dialog);

// Dialog units of a font, as the dialogs' layouts are measured: a quarter of the
// average letter width across, an eighth of the line height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

private:
    int baseX_;
    int baseY_;
};

// Dialog 151, "设置属性": the drawing's title and the sheet's extent in hundreds
// of world units. OK is refused, and the dialog stays open, while a field does
// not hold an integer or settingsProblem objects to the values.
class CSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSettingsDialog(QWidget* parent = nullptr);
    void setValues(const SettingsValues& values);
    SettingsValues values() const;

    QLineEdit* titleEdit() const { return title_; }
    QLineEdit* lengthEdit() const { return length_; }
    QLineEdit* widthEdit() const { return width_; }

public slots:
    void accept() override;

private:
    QLineEdit* title_;
    QLineEdit* length_;
    QLineEdit* width_;
};

// Dialog 149, "设置属性": the current figure's name, line width and text size
// (the arrow switch of a line). Refuses like the settings dialog, through
// propertiesProblem.
class CFigurePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFigurePropertiesDialog(QWidget* parent = nullptr);
    void setValues(const PropertiesValues& values);
    PropertiesValues values() const;

    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* lineWidthEdit() const { return lineWidth_; }
    QLineEdit* textSizeEdit() const { return textSize_; }

public slots:
    void accept() override;

private:
    QLineEdit* name_;
    QLineEdit* lineWidth_;
    QLineEdit* textSize_;
};

// Dialog 100, "关于 Vemo".
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

// The face the dialogs name "宋体", mapped to the Chinese faces installed here.
QFont songFont(int pointSize);
