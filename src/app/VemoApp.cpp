#include "app/VemoApp.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>

#include "app/Dialogs.h"
#include "app/InterruptedSaves.h"
#include "app/MainFrm.h"
#include "app/QtEditorHost.h"
#include "app/RecoveryKeeper.h"
#include "app/RecoveryOffer.h"
#include "app/RecoveryStore.h"
#include "canvas/ChildView.h"
#include "model/Texts.h"

namespace {

// The interface's own face first, then faces that hold every Chinese character.
void useChineseFonts() {
    QFont font = QApplication::font();
    QStringList families{font.family()};
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("AR PL UKai CN");
    font.setFamilies(families);
    QApplication::setFont(font);
}

}  // namespace

CVemoApp::CVemoApp() = default;
CVemoApp::~CVemoApp() = default;

void CVemoApp::prepareProcess() {
    QApplication::setApplicationName(QString::fromUtf8(texts::kAppName));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // The desktop entry's name: a Wayland compositor takes it as the app id,
    // so the window gets the menu entry's icon and name.
    QApplication::setDesktopFileName(QStringLiteral("vemo"));
    // The settings are kept under this name too (RecentFiles.cpp names it itself).
    QApplication::setOrganizationName(QString::fromUtf8(texts::kAppName));
}

bool CVemoApp::loadQtTranslations() {
    if (!qtTranslator_.isEmpty()) return true;
    if (!qtTranslator_.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QApplication::installTranslator(&qtTranslator_);
    return true;
}

void CVemoApp::initInstance(const QString& fileToOpen) {
    loadQtTranslations();  // without them Qt's buttons stay in English
    // Dates, month names and numbers in Qt's dialogs follow the interface.
    QLocale::setDefault(interfaceLocale());
    useChineseFonts();
    frame_ = std::make_unique<CMainFrame>();
    QApplication::setWindowIcon(frame_->windowIcon());
    // Without a window manager a maximize request does nothing, so the normal
    // size already fills the screen.
    if (const QScreen* screen = frame_->screen()) frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    recoveryStore_ = std::make_unique<CRecoveryStore>(defaultRecoveryFolder());
    recoveryStore_->adoptCopiesFrom(formerRecoveryFolder());
    if (!recoveryStore_->usable()) frame_->host().setStatusText(recoveryStore_->problem());
    recoveryKeeper_ = std::make_unique<CRecoveryKeeper>(frame_->view().document(), *recoveryStore_);
    prepareSavesInPlace(frame_->view(), frame_->host());
    const bool restored = offerRecoveryCopies(*recoveryStore_, *recoveryKeeper_, frame_->view(), frame_->host());
    if (!restored && !fileToOpen.isEmpty()) frame_->view().openAtStart(fileToOpen);
    frame_->updateFromEditor();
}

void CVemoApp::keepUnsavedWork() {
    if (recoveryKeeper_) recoveryKeeper_->keepNow();
}

void CVemoApp::endCleanly() {
    if (recoveryKeeper_) recoveryKeeper_->discard();
}
