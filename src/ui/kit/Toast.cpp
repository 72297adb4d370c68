/*
 * Shows a short message with a check mark in a box centred over a view, then removes it when a
 * timer fires. showOver() is the way in: it clears earlier toasts, places and shows the new one,
 * announces it to screen readers and starts the timer. The toast deletes itself, so callers must
 * not delete it or rely on the pointer for long.
 */
#include "ui/kit/Toast.h"

#include "ui/kit/Pictures.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

const QSize boxSize(128, 104);

class ToastAccessible : public QAccessibleWidget {
public:
    explicit ToastAccessible(Toast* toast) : QAccessibleWidget(toast, QAccessible::AlertMessage) {}
    // The painted message is exposed as the accessible name; other kinds of text come from the
    // base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<Toast*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* toastFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("Toast") && object && object->isWidgetType())
        return new ToastAccessible(static_cast<Toast*>(object));
    return nullptr;
}

} // namespace

Toast::Toast(QWidget* view, const QString& text) : QWidget(view), m_text(text) {
    static const bool installed = [] {
        QAccessible::installFactory(toastFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName("toast");
    // Clicks pass through to the view beneath, and with no focus policy the toast does not take
    // the keyboard from it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_hide.setSingleShot(true);
    m_hide.setInterval(shownMs);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
}

Toast* Toast::showOver(QWidget* view, const QString& text) {
    for (Toast* shown : view->findChildren<Toast*>(Qt::FindDirectChildrenOnly)) {
        // Hidden at once because deleteLater() waits for the event loop, and two toasts would
        // otherwise overlap.
        shown->hide();
        shown->deleteLater();
    }
    auto* toast = new Toast(view, text);
    // In a 400 by 600 view the box goes to x (400 - 128) / 2 = 136 and y (600 - 104) / 2 = 248.
    toast->setGeometry(QRect(
        QPoint((view->width() - boxSize.width()) / 2, (view->height() - boxSize.height()) / 2),
        boxSize));
    toast->show();
    toast->raise();
    // Showing makes the alert known; the event says it is news to be read out.
    QAccessibleEvent alert(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    toast->m_hide.start();
    return toast;
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 215));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    const qreal ratio = devicePixelRatioF();
    const QPixmap check = Pictures::pixmap(QStringLiteral("check"), ratio);
    const QSizeF checkSize(30, 30);
    // The whole pixmap is scaled into 30 by 30 logical pixels, so the mark keeps its size at any
    // device ratio. In a box 128 wide it starts at x 49 and ends at y 48, above the text at y 56.
    painter.drawPixmap(QRectF(QPointF((width() - checkSize.width()) / 2, 18), checkSize), check,
                       QRectF(check.rect()));
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(6, 56, width() - 12, 30), Qt::AlignCenter, m_text);
}
