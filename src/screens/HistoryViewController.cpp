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
    const QString holds = count == 0   ? tr("The archive is empty.")
                          : count == 1 ? tr("The archive holds 1 saved translation.")
                                       : tr("The archive holds %1 saved translations.").arg(count);
    m_message->setText(holds + QLatin1Char(' ') +
                       tr("Browsing it comes in the next version of Tralucent."));
}

void HistoryViewController::beforeMasterTabSwitch() {
    if (NavigationController* stack = navigationController())
        stack->popToRootViewControllerAnimated(false);
}
