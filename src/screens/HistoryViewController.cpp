/*
 * Shows how many translations the archive holds, in place of a list, and returns its navigation
 * stack to the root when the user leaves the tab.
 */
#include "screens/HistoryViewController.h"

#include "model/TranslateJobList.h"
#include "screens/PlaceholderMessage.h"
#include "widgets/NavigationController.h"

#include <QLabel>

HistoryViewController::HistoryViewController(QWidget* parent) : ViewController(parent) {
    setTitle(tr("Archive"));
    m_message = addPlaceholderMessage(this);
}

void HistoryViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Counted at each appearance, so jobs saved or deleted while the screen was hidden are
    // included.
    const auto count = TranslateJobList::theList().jobs().size();
    const QString holds = count == 0   ? tr("The archive is empty.")
                          : count == 1 ? tr("The archive holds 1 saved translation.")
                                       : tr("The archive holds %1 saved translations.").arg(count);
    m_message->setText(holds + QLatin1Char(' ') +
                       tr("Browsing it comes in the next version of Tralucent."));
}

void HistoryViewController::beforeMasterTabSwitch() {
    // Without a navigation stack there is nothing to go back from.
    if (NavigationController* stack = navigationController())
        stack->popToRootViewControllerAnimated(false);
}
