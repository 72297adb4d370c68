/*
 * Plays a fading blue frame over a window by adding a child widget that animates its own strength,
 * repaints at each step and deletes itself when the fade ends. The caller gets no handle to it.
 * The counter rises with every call, even when there is no visible window to draw on.
 */
#include "ui/kit/Vibration.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

int s_count = 0;

class VibrationGlow : public QWidget {
public:
    explicit VibrationGlow(QWidget* window) : QWidget(window) {
        setObjectName("vibrationSignal");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        m_fade.setStartValue(1.0);
        m_fade.setEndValue(0.0);
        m_fade.setDuration(Vibration::durationMilliseconds);
        m_fade.setEasingCurve(QEasingCurve::OutQuad);
        connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_strength = value.toReal();
            update();
        });
        // The signal comes from a member of this very widget, so deletion has to wait for the
        // event loop.
        connect(&m_fade, &QVariantAnimation::finished, this, [this] { deleteLater(); });
        show();
        raise();
        m_fade.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor edge(90, 150, 255);
        for (int inset = 0; inset < 6; ++inset) {
            // Six nested frames grow fainter inwards: at full strength the outermost has alpha 0.6
            // and the innermost 0.6 * 1 / 6 = 0.1.
            edge.setAlphaF(m_strength * 0.6 * (6 - inset) / 6.0);
            painter.setPen(edge);
            painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
        }
    }

private:
    QVariantAnimation m_fade;
    qreal m_strength = 1.0;
};

} // namespace

namespace Vibration {

void play(QWidget* widget) {
    ++s_count;
    if (!widget)
        return;
    QWidget* window = widget->window();
    if (!window->isVisible())
        return;
    new VibrationGlow(window);
}

int count() {
    return s_count;
}

} // namespace Vibration
