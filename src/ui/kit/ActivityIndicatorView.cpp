/*
 * Advances a step from 0 to 11 every 80 ms and repaints the spokes, each fainter the further it
 * trails that step, so the wheel turns once in 960 ms. Starting and stopping also show and hide
 * the widget, which begins hidden.
 */
#include "ui/kit/ActivityIndicatorView.h"

#include <QPainter>

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent)
    : QWidget(parent), m_style(style) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    hide();
}

QSize ActivityIndicatorView::sizeHint() const {
    return m_style == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicatorView::startAnimating() {
    // Starting an active timer again would restart its interval and hold up the next step.
    if (m_timer.isActive())
        return;
    m_timer.start();
    show();
}

void ActivityIndicatorView::stopAnimating() {
    m_timer.stop();
    hide();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = m_style == Style::Gray ? QColor(110, 110, 110) : QColor(255, 255, 255);
    const qreal inner = side * 0.26;
    const qreal outer = side * 0.48;
    const qreal thickness = side * 0.1;
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The spoke at the current step is darkest; the others fade behind it.
        const int age = (m_step - spoke + 12) % 12;
        QColor color = base;
        // At step 1, spoke 3 has age (1 - 3 + 12) % 12 = 10 and an alpha of about 0.29. The oldest
        // age, 11, still leaves about 0.21, so no spoke vanishes.
        color.setAlphaF(1.0 - age / 14.0);
        // Saving and restoring keeps the rotations from adding up.
        painter.save();
        painter.rotate(spoke * 30.0);
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}
