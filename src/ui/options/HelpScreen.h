#pragma once

#include "ui/kit/Screen.h"

#include <memory>

class QTextBrowser;
namespace Ui {
class HelpView;
}

// The "Camera Input Tips" page from the resource "help.html".
class HelpScreen : public Screen {
    Q_OBJECT
public:
    explicit HelpScreen(QWidget* parent = nullptr);
    ~HelpScreen() override;

    QTextBrowser* webView() const;

private:
    void showPage();

    std::unique_ptr<Ui::HelpView> m_ui;
};
