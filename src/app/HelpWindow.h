#pragma once
#include <QWidget>

class QTextBrowser;

// The operation manual, an HTML page shipped inside the program, in a window of
// its own. Topics are the anchors "topicN" of the page.
class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);
    void showTopic(int topic);
    QTextBrowser* browser() const { return browser_; }

    static QUrl topicUrl(int topic);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* browser_;
};
