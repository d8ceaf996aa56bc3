// The real dialogs: their labels and the values they refuse while staying open.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "ModalWatcher.h"
#include "app/Dialogs.h"
#include "app/VemoApp.h"

namespace {

// Drives the real dialogs through their child widgets and public fields. The refusal tests run
// tables: a row gets a new watcher and a new dialog, its fields are filled, the dialog is opened
// with show() rather than exec(), and OK is clicked. Control therefore comes back to the test
// whether the dialog closed or not, and the dialog's result, its visibility and the boxes the
// watcher recorded must agree. The watcher has to exist before the click so that it can answer a
// refusal box.
QStringList labelsOf(const QWidget& dialog) {
    QStringList texts;
    // The search covers the whole object tree, nested containers included, and yields the tree's
    // order rather than the order on screen.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

// The expected lists compare order as well as wording, so adding a button in another place changes
// the result.
QStringList buttonsOf(const QWidget& dialog) {
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

// Returns nullptr when no button is the default one. Callers use the result unchecked, so a dialog
// tested here needs a default button.
QPushButton* defaultButton(const QWidget& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault()) return button;
    return nullptr;
}

// Presses OK on a shown dialog; the watcher answers a refusal box.
template <class Dialog>
void pressOk(Dialog& dialog) {
    // The click is delivered directly, not queued, so callers can check the outcome on the next
    // line.
    QTest::mouseClick(defaultButton(dialog), Qt::LeftButton);
}

}  // namespace

// text() keeps the mnemonic marker, which is why the expected labels contain "&" although the
// screen shows an underlined letter.
TEST(SettingsDialog, HasItsCaptionLabelsAndButtons) {
    CSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置属性"));
    EXPECT_EQ(labelsOf(dialog), (QStringList{"标题(&T):", "长(&L):", "宽(&W):"}));
    EXPECT_EQ(buttonsOf(dialog), (QStringList{"确定", "取消"}));
    EXPECT_EQ(defaultButton(dialog)->text(), QStringLiteral("确定"));
}

TEST(SettingsDialog, RefusesWhatCannotBeStoredAndStaysOpen) {
    struct Case {
        const char* title;
        // Kept as text because a number could not express "abc" or "6.5". The overflow row works
        // out as 99999999 * 100 = 9999999900, above the 32-bit limit of 2147483647.
        const char* length;
        const char* width;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {"示意图", "1019", "668", true},
        {"", "500", "300", true},           // an empty title becomes "示意图"
        {"示意图", "abc", "668", false},      // not an integer
        {"示意图", "1019", "6.5", false},
        {"示意图", "0", "668", false},        // no zoom can be computed from 0
        {"示意图", "-5", "668", false},
        {"示意图", "1019", "99999999", false},  // times 100 leaves 32 bits
        {"两个 词", "1019", "668", false},     // a title is one token
    };
    // clang-format on
    for (const Case& c : cases) {
        // Made per row, so seen starts empty and a box from an earlier row cannot satisfy this
        // one.
        ModalWatcher watcher;
        CSettingsDialog dialog;
        // Brings in the title; the two zeros are overwritten by the raw texts that follow.
        dialog.setValues({QString::fromUtf8(c.title), 0, 0});
        dialog.lengthEdit()->setText(QString::fromUtf8(c.length));
        dialog.widthEdit()->setText(QString::fromUtf8(c.width));
        dialog.show();
        pressOk(dialog);
        // A dialog that was never closed also has a result other than Accepted, so visibility is
        // checked too: it tells a refusal from a cancel.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.length << " " << c.width;
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.length;
        EXPECT_EQ(watcher.seen.empty(), c.accepted) << c.length;
        if (!watcher.seen.empty()) {
            EXPECT_FALSE(watcher.seen.back().text.isEmpty());
        }
    }
}

TEST(SettingsDialog, ShowsAndReturnsTheValues) {
    CSettingsDialog dialog;
    dialog.setValues({QStringLiteral("总图"), 1019, 668});
    EXPECT_EQ(dialog.lengthEdit()->text(), QStringLiteral("1019"));
    // Blanks around a number are tolerated: " 700 " reads back as 700.
    dialog.widthEdit()->setText(QStringLiteral(" 700 "));
    const SettingsValues values = dialog.values();
    EXPECT_EQ(values.title, QStringLiteral("总图"));
    EXPECT_EQ(values.length, 1019);
    EXPECT_EQ(values.width, 700);
}

TEST(PropertiesDialog, HasItsCaptionLabelsAndButtons) {
    CFigurePropertiesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置属性"));
    // The third entry is one label with two lines, hence the line break inside the string.
    EXPECT_EQ(labelsOf(dialog), (QStringList{"名 称(&N):", "边线宽(&B):", "字体大小(&S):\n直线箭头:"}));
    EXPECT_EQ(buttonsOf(dialog), (QStringList{"确定", "取消"}));
    EXPECT_EQ(defaultButton(dialog)->text(), QStringLiteral("确定"));
}

// Alt and a label's key move the focus to its field, and the field carries
// the label's text for a screen reader.
template <class Dialog>
void expectEveryLabelLeadsToItsField(const char* keys) {
    Dialog dialog;
    dialog.show();
    // Focus can only follow a mnemonic once the window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The letters must be capitals: Qt's key codes for A to Z equal the capital ASCII codes, so
    // the cast of 'T' gives Key_T.
    for (const char* key = keys; *key != '\0'; ++key) {
        QTest::keyClick(&dialog, static_cast<Qt::Key>(*key), Qt::AltModifier);
        QWidget* field = QApplication::focusWidget();
        ASSERT_NE(field, nullptr) << *key;
        // Works back from the focused field to the label that names it as buddy, so a key landing
        // on the wrong field shows up as a label with another letter.
        const QLabel* label = nullptr;
        for (const QLabel* candidate : dialog.template findChildren<QLabel*>())
            if (candidate->buddy() == field) label = candidate;
        ASSERT_NE(label, nullptr) << "Alt+" << *key << " reached a field without a label";
        EXPECT_TRUE(label->text().contains(QStringLiteral("(&%1)").arg(QLatin1Char(*key)))) << *key;
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name).isEmpty()) << *key;
    }
}

TEST(DialogLabels, EveryLabelLeadsToItsFieldWithItsKey) {
    expectEveryLabelLeadsToItsField<CSettingsDialog>("TLW");
    expectEveryLabelLeadsToItsField<CFigurePropertiesDialog>("NBS");
}

TEST(PropertiesDialog, RefusesNamesThatCannotBeOneTokenAndNonIntegersAndStaysOpen) {
    struct Case {
        QString name;
        const char* lineWidth;
        const char* textSize;
        bool accepted;
        // Left empty where the wording is not fixed; such a refusal must still show some text.
        QString message;
    };
    // clang-format off
    const Case cases[] = {
        {QStringLiteral("大门"), "2", "15", true, {}},
        {QString(), "0", "-3", true, {}},  // any integer, and an empty name becomes "无名"
        {QStringLiteral("大门"), "x", "15", false, QStringLiteral("请输入一个整数。")},
        {QStringLiteral("大门"), "2", "", false, QStringLiteral("请输入一个整数。")},
        {QStringLiteral("大 门"), "2", "15", false, {}},
        {QString(200, QChar(0x5927)), "2", "15", false, {}},  // 400 GBK bytes
        {QStringLiteral("\U0001F600"), "2", "15", false, {}},   // no GBK form
    };
    // clang-format on
    for (const Case& c : cases) {
        ModalWatcher watcher;
        CFigurePropertiesDialog dialog;
        dialog.setValues({c.name, 0, 0});
        dialog.lineWidthEdit()->setText(QString::fromUtf8(c.lineWidth));
        dialog.textSizeEdit()->setText(QString::fromUtf8(c.textSize));
        dialog.show();
        pressOk(dialog);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name.toStdString();
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.name.toStdString();
        // Stops the test on a mismatch, because back() below needs at least one recorded box.
        ASSERT_EQ(watcher.seen.empty(), c.accepted) << c.name.toStdString();
        if (c.accepted) continue;
        EXPECT_FALSE(watcher.seen.back().text.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(watcher.seen.back().text, c.message);
        }
    }
}

TEST(AboutDialog, ShowsVersionIconAndItsOkButton) {
    CAboutDialog about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Vemo"));
    EXPECT_TRUE(labelsOf(about).contains(QStringLiteral("Vemo 1.0 版")));
    EXPECT_EQ(buttonsOf(about), QStringList{QStringLiteral("确定")});
    bool hasIcon = false;
    // A label without a picture yields a null pixmap, so one label with a picture is enough.
    for (const QLabel* label : about.findChildren<QLabel*>()) hasIcon |= !label->pixmap().isNull();
    EXPECT_TRUE(hasIcon);
}

TEST(QtTranslations, MakeTheButtonsOfMessageBoxesChinese) {
    CVemoApp app;
    ASSERT_TRUE(app.loadQtTranslations()) << "qt6-translations-l10n is not installed";
    // Built after the translations are loaded, since the buttons get their texts on creation. The
    // box is never shown.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vemo"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Compares the beginning only, which leaves room for a mnemonic such as "(&Y)" after the word.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")));
}
