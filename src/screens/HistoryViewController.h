#pragma once

#include "widgets/ViewController.h"

class QLabel;
class SubviewControllerDelegate;

// The root of the archive tab. The list of saved translations comes in a later version; until
// then the screen tells how many there are.
class HistoryViewController : public ViewController {
    Q_OBJECT
public:
    explicit HistoryViewController(QWidget* parent = nullptr);

    SubviewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SubviewControllerDelegate* delegate) { m_delegate = delegate; }

    // Called when the user leaves the archive tab: back to the list, editing ended.
    virtual void beforeMasterTabSwitch();

    void viewWillAppear(bool animated) override;

private:
    SubviewControllerDelegate* m_delegate = nullptr;
    QLabel* m_message;
};
