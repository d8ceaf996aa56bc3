/*
 * Shows the built-in manual in a window of its own and moves it to a topic, whose number becomes
 * the anchor in the page's URL.
 */
#include "app/HelpWindow.h"

#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Cursors.h"

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Vemo 操作手册"));
    setWindowIcon(appIcon());
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 640);
}

// A reference window goes as it came, from the keyboard; the browser leaves
// Escape to its window.
void CHelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) close();
    else QWidget::keyPressEvent(event);
}

QUrl CHelpWindow::topicUrl(int topic) {
    QUrl url(QStringLiteral("qrc:/manual.html"));
    // Topic 3 gives "qrc:/manual.html#topic3".
    url.setFragment(QStringLiteral("topic%1").arg(topic));
    return url;
}

void CHelpWindow::showTopic(int topic) {
    const QUrl url = topicUrl(topic);
    // The comparison leaves the anchor out, so going from topic 3 to topic 5 only scrolls. On the
    // first call the source is still empty, and the page is loaded.
    if (browser_->source().matches(url, QUrl::RemoveFragment)) browser_->scrollToAnchor(url.fragment());
    else browser_->setSource(url);
    show();
    raise();
    activateWindow();
}
