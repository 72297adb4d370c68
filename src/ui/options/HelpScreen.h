#pragma once

#include "ui/kit/Screen.h"

#include <QPointer>

#include <QTextBrowser>

// The "Camera Input Tips" page from the resource "help.html".
class HelpScreen : public Screen {
    Q_OBJECT
public:
    explicit HelpScreen(QWidget* parent = nullptr);

    QTextBrowser* webView() const { return m_webView; }

private:
    void viewDidLoad();

    QPointer<QTextBrowser> m_webView;
};
