#include "screens/HistoryViewController.h"

#include "model/TranslateJobList.h"
#include "widgets/NavigationController.h"

#include <QLabel>
#include <QVBoxLayout>

HistoryViewController::HistoryViewController(QWidget* parent) : ViewController(parent) {
    setTitle(tr("Archive"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_message = new QLabel(this);
    m_message->setObjectName("message");
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet("color: rgb(96, 96, 90); font-weight: bold; font-size: 16px;");
    layout->addWidget(m_message);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(235, 235, 230));
    setPalette(colors);
}

void HistoryViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    const auto count = TranslateJobList::theList().jobs().size();
    m_message->setText(tr("The archive holds %n saved translation(s). Browsing them comes in the "
                          "next version of Tralucent.",
                          nullptr, int(count)));
}

void HistoryViewController::beforeMasterTabSwitch() {
    if (NavigationController* stack = navigationController())
        stack->popToRootViewControllerAnimated(false);
}
