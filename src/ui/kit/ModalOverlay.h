#pragma once

#include <QList>
#include <QPushButton>
#include <QWidget>

// What alerts and action sheets share: they cover a view, keep covering it when it is resized,
// keep the keyboard among their own buttons (Tab, Return, Escape) and go away once answered.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    bool isDismissed() const { return m_dismissed; }

protected:
    ModalOverlay();

    // Covers `view` and follows its size.
    void cover(QWidget* view);
    // Adds the next button; pressing it calls answer() with its index.
    void addButton(QPushButton* button);
    // Hides the overlay and deletes it later; false when it had gone already.
    bool dismiss();

    virtual void layoutPanel() = 0;
    // Escape: the index of the button it presses.
    virtual int escapeButtonIndex() const = 0;
    virtual void answer(int index) = 0;
    // Whether Return and Enter press the button when it has the focus.
    virtual bool returnPresses(int index) const {
        Q_UNUSED(index);
        return true;
    }

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    QList<QPushButton*> m_buttons;

private:
    bool m_dismissed = false;
};
