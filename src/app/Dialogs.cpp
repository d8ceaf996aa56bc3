#include "app/Dialogs.h"

#include <algorithm>

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include "app/Cursors.h"
#include "model/Texts.h"

namespace {

// Room for the title bar's icon and its buttons beside the caption text.
constexpr int kTitleBarAllowance = 160;

}  // namespace

int captionWidth(const QWidget& window, const QString& caption) {
    QFont font = window.font();
    font.setBold(true);  // title bars often are
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarAllowance;
}

QMessageBox::StandardButton runMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton,
                                          QMessageBox::StandardButton escapeButton,
                                          const QList<ButtonText>& buttonTexts) {
    QMessageBox box(icon, caption, text, buttons, parent);
    for (const ButtonText& named : buttonTexts)
        if (QAbstractButton* button = box.button(named.button)) button->setText(named.text);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    if (escapeButton != QMessageBox::NoButton) box.setEscapeButton(escapeButton);
    // The box sizes itself to its text; a spacer across it keeps the caption whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth(box, caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QLocale interfaceLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

namespace {

// The columns of Qt's file list.
enum FileColumn { kNameColumn, kSizeColumn, kTypeColumn, kDateColumn, kFileColumns };

// Qt's file list writes sizes and dates in the system's locale, which the
// program's default locale does not reach: under LANG=C.UTF-8 they came out
// English beside Chinese labels. This view of the list writes them again.
class InterfaceLocaleFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files != nullptr) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kSizeColumn && !files->isDir(source))  // a folder shows no size
                return locale_.formattedDataSize(files->size(source));
            if (index.column() == kDateColumn)
                return locale_.toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    const QLocale locale_ = interfaceLocale();
};

// The size, type and date columns follow what they show; the name takes the
// rest. Until the folder is read, typical texts decide how wide the dialog
// opens: a name of three dozen letters, the widest size and date, a type of a
// dozen letters. The dialog's saved column widths are no guide: the name's is
// whatever room it last had.
void fitColumns(QFileDialog& dialog, QTreeView& list) {
    QHeaderView* header = list.header();
    const QFontMetrics metrics = list.fontMetrics();
    const int nameRoom = metrics.averageCharWidth() * 36;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);

    const QLocale locale = interfaceLocale();
    const int cellMargin = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
    const QString typical[kFileColumns] = {
        QString(),
        locale.formattedDataSize(1023LL << 30),
        QString(12, QLatin1Char('x')),
        locale.toString(QDateTime(QDate(2026, 12, 30), QTime(23, 59)), QLocale::ShortFormat),
    };
    int needed = nameRoom;
    for (int column = kSizeColumn; column < kFileColumns; ++column)
        needed += std::max(header->sectionSizeHint(column), metrics.horizontalAdvance(typical[column]) + cellMargin);
    if (!list.verticalScrollBar()->isVisible())  // a longer folder brings one
        needed += list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);

    if (dialog.layout() != nullptr) dialog.layout()->activate();
    int width = dialog.width() + needed - list.viewport()->width();
    if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width());
    if (width > dialog.width()) dialog.resize(width, dialog.height());
}

// Fits Qt's dialog as it shows: only then is it known which dialog is used, as
// the platform's is tried first and Qt's made only where that is refused.
class QtFileDialogFitter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (event->type() != QEvent::Show || dialog == nullptr) return false;
        if (auto* list = dialog->findChild<QTreeView*>()) {  // only Qt's own dialog has one
            if (dialog->proxyModel() == nullptr) dialog->setProxyModel(new InterfaceLocaleFileList(dialog));
            fitColumns(*dialog, *list);
        }
        return false;
    }
};

}  // namespace

void fitQtFileDialog(QFileDialog& dialog) { dialog.installEventFilter(new QtFileDialogFitter(&dialog)); }

namespace {

// A label; the label of a field has an access key, which moves the focus to
// the field, and a screen reader names the field by it.
QLabel* addLabel(QDialog* dialog, const char* text, QRect at, QWidget* field = nullptr,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(QString::fromUtf8(text), dialog);
    label->setGeometry(at);
    label->setAlignment(alignment);
    label->setBuddy(field);
    return label;
}

QLineEdit* addEdit(QDialog* dialog, QRect at) {
    auto* edit = new QLineEdit(dialog);
    edit->setGeometry(at);
    return edit;
}

QPushButton* addButton(QDialog* dialog, const char* text, QRect at, bool isDefault) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setGeometry(at);
    button->setDefault(isDefault);
    button->setAutoDefault(isDefault);
    return button;
}

void connectOkCancel(QDialog* dialog, QPushButton* ok, QPushButton* cancel) {
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Tells why OK was refused and puts the user back into the field concerned.
void refuse(QDialog* dialog, const QString& message, QLineEdit* field) {
    runMessageBox(dialog, QMessageBox::Warning, QString::fromUtf8(texts::kAppName), message, QMessageBox::Ok);
    if (field != nullptr) {
        field->setFocus();
        field->selectAll();
    }
}

// Whether every integer field holds an integer; refuses the first that does not.
bool integersEntered(QDialog* dialog, std::initializer_list<QLineEdit*> fields) {
    for (QLineEdit* field : fields) {
        if (!parseDialogInteger(field->text())) {
            refuse(dialog, notAnIntegerMessage(), field);
            return false;
        }
    }
    return true;
}

int integerIn(const QLineEdit* field) { return parseDialogInteger(field->text()).value_or(0); }

void fixSize(QDialog* dialog, const DialogUnits& du, int width, int height) {
    dialog->setFixedSize(du.size(width, height));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX_ = qMax(1, qRound(metrics.horizontalAdvance(letters) / 52.0));
    baseY_ = qMax(1, metrics.height());
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return QRect(QPoint(x * baseX_ / 4, y * baseY_ / 8), size(width, height));
}

QSize DialogUnits::size(int width, int height) const { return QSize(width * baseX_ / 4, height * baseY_ / 8); }

QFont songFont(int pointSize) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    return font;
}

// ---- dialog 151, the sheet's settings (设置属性) ----

CSettingsDialog::CSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("设置属性"));
    QFont systemFont = font();
    systemFont.setPointSize(10);
    setFont(systemFont);
    const DialogUnits du(systemFont);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    title_ = addEdit(this, du.rect(43, 12, 132, 12));
    addLabel(this, "标题(&T):", du.rect(4, 14, 37, 9), title_, right);
    length_ = addEdit(this, du.rect(43, 32, 30, 12));
    addLabel(this, "长(&L):", du.rect(11, 33, 30, 9), length_, right);
    width_ = addEdit(this, du.rect(107, 31, 30, 12));
    addLabel(this, "宽(&W):", du.rect(75, 32, 30, 9), width_, right);
    QPushButton* ok = addButton(this, "确定", du.rect(45, 59, 27, 14), true);
    QPushButton* cancel = addButton(this, "取消", du.rect(102, 59, 27, 14), false);
    connectOkCancel(this, ok, cancel);
    fixSize(this, du, 182, 80);
}

void CSettingsDialog::setValues(const SettingsValues& values) {
    title_->setText(values.title);
    length_->setText(QString::number(values.length));
    width_->setText(QString::number(values.width));
}

SettingsValues CSettingsDialog::values() const {
    SettingsValues values;
    values.title = title_->text();
    values.length = integerIn(length_);
    values.width = integerIn(width_);
    return values;
}

void CSettingsDialog::accept() {
    if (!integersEntered(this, {length_, width_})) return;
    const QString problem = settingsProblem(values());
    if (!problem.isEmpty()) {
        refuse(this, problem, nullptr);
        return;
    }
    QDialog::accept();
}

// ---- dialog 149, the current figure's properties (设置属性) ----

CFigurePropertiesDialog::CFigurePropertiesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("设置属性"));
    setFont(songFont(9));
    const DialogUnits du(font());
    name_ = addEdit(this, du.rect(54, 14, 126, 12));
    addLabel(this, "名 称(&N):", du.rect(8, 16, 46, 8), name_);
    lineWidth_ = addEdit(this, du.rect(54, 41, 13, 13));
    addLabel(this, "边线宽(&B):", du.rect(8, 43, 46, 8), lineWidth_);
    textSize_ = addEdit(this, du.rect(126, 41, 17, 13));
    addLabel(this, "字体大小(&S):\n直线箭头:", du.rect(74, 39, 52, 18), textSize_);
    // Its buttons speak the interface's language, as every other dialog's do.
    QPushButton* ok = addButton(this, "确定", du.rect(37, 73, 50, 14), true);
    QPushButton* cancel = addButton(this, "取消", du.rect(108, 73, 50, 14), false);
    connectOkCancel(this, ok, cancel);
    fixSize(this, du, 187, 94);
}

void CFigurePropertiesDialog::setValues(const PropertiesValues& values) {
    name_->setText(values.name);
    lineWidth_->setText(QString::number(values.lineWidth));
    textSize_->setText(QString::number(values.textSize));
}

PropertiesValues CFigurePropertiesDialog::values() const {
    PropertiesValues values;
    values.name = name_->text();
    values.lineWidth = integerIn(lineWidth_);
    values.textSize = integerIn(textSize_);
    return values;
}

void CFigurePropertiesDialog::accept() {
    if (!integersEntered(this, {lineWidth_, textSize_})) return;
    const QString problem = propertiesProblem(values());
    if (!problem.isEmpty()) {
        refuse(this, problem, name_);
        return;
    }
    QDialog::accept();
}

// ---- dialog 100, the about box (关于 Vemo) ----

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 Vemo"));
    setFont(songFont(9));
    const DialogUnits du(font());
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(appIconImage(32)));
    icon->setGeometry(du.rect(11, 17, 21, 20));
    addLabel(this, "Vemo 1.0 版", du.rect(40, 10, 119, 8));
    addLabel(this, "平面示意图编辑程序", du.rect(40, 25, 119, 8));
    addLabel(this, "Vemo 开发组 制作", du.rect(40, 40, 119, 8));
    QPushButton* ok = addButton(this, "确定", du.rect(163, 7, 42, 14), true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    fixSize(this, du, 212, 83);
}
