#pragma once

#include <QList>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/kit/ModalOverlay.h"

class QLabel;

// A choice of actions that slides up from the bottom of a view over a dimmed screen. Indices run
// destructive, others, then cancel; Escape chooses cancel, Tab and Return work the buttons. A
// sheet with a destructive button gives the focus to cancel, and Return never presses the
// destructive one (Space or a click does).
class ActionSheet : public ModalOverlay {
    Q_OBJECT
public:
    ActionSheet(const QString& title, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles);
    ~ActionSheet() override;

    int numberOfButtons() const { return int(m_titles.size()); }
    QString buttonTitleAtIndex(int index) const { return m_titles.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    QPushButton* buttonAtIndex(int index) const { return m_buttons.value(index); }

    // Covers the view and slides the buttons up from its bottom edge.
    void showInView(QWidget* view);

    // The sheet goes, then says which button it was.
    void clickButtonAtIndex(int index);

    static QList<ActionSheet*> visibleSheets();

signals:
    // The person chose this button, after the sheet went.
    void buttonClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void layoutPanel() override;
    int escapeButtonIndex() const override;
    void answer(int index) override { clickButtonAtIndex(index); }
    bool returnPresses(int index) const override { return index != m_destructiveIndex; }

private:
    QStringList m_titles;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    QWidget* m_panel;
    QLabel* m_titleLabel = nullptr;
    QPropertyAnimation m_slide;
};
