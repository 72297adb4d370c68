#pragma once

#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/kit/ModalOverlay.h"

class QLabel;

// A modal alert: a rounded panel with a title, a message and buttons over the dimmed window.
// The cancel button has index 0 and the others follow in order; Escape chooses the cancel
// button, Tab moves between the buttons, Return or Space presses the focused one.
class AlertView : public ModalOverlay {
    Q_OBJECT
public:
    AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
              const QStringList& otherButtonTitles);
    ~AlertView() override;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    int numberOfButtons() const { return int(m_titles.size()); }
    QString buttonTitleAtIndex(int index) const { return m_titles.value(index); }
    int cancelButtonIndex() const { return m_hasCancel ? 0 : -1; }
    QPushButton* buttonAtIndex(int index) const { return m_buttons.value(index); }

    // Shows the alert over the active window (or over a window of its own when there is none).
    void show();
    void showInWindow(QWidget* window);

    // What a press of the button does: the alert goes, then says which button it was.
    void clickButtonAtIndex(int index);

    // Alerts on screen, oldest first.
    static QList<AlertView*> visibleAlerts();

signals:
    // The person answered with this button, after the alert went.
    void buttonClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void layoutPanel() override;
    int escapeButtonIndex() const override { return m_hasCancel ? 0 : int(m_titles.size()) - 1; }
    void answer(int index) override { clickButtonAtIndex(index); }

private:
    QString m_title;
    QString m_message;
    bool m_hasCancel;
    QStringList m_titles;
    QLabel* m_titleLabel;
    QLabel* m_messageLabel;
    QRect m_panel;
};
