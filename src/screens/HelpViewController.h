#pragma once

#include "widgets/ViewController.h"

#include <QPointer>

#include <QTextBrowser>

// The "Camera Input Tips" page from the resource "help.html".
class HelpViewController : public ViewController {
    Q_OBJECT
public:
    explicit HelpViewController(QWidget* parent = nullptr);

    QTextBrowser* webView() const { return m_webView; }

private:
    void viewDidLoad();

    QPointer<QTextBrowser> m_webView;
};
