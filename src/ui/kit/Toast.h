#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// A short word of confirmation ("Saved", "Copied") in a dark rounded box over the middle of a
// view, with a check mark; it goes by itself after a moment. A screen reader hears it as an
// alert when it shows. Taps pass through it.
class Toast : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownMs = 1500;

    // Shows the text over `view`; a toast already shown there goes first.
    static Toast* showOver(QWidget* view, const QString& text);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Toast(QWidget* view, const QString& text);

    QString m_text;
    QTimer m_hide;
};
