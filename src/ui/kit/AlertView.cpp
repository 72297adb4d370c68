/*
 * Shows a title, a message and buttons on a panel that the alert paints itself, with the labels
 * and buttons as its own children. showInWindow() lays them out, shows the alert and places the
 * focus; an answer reaches clickButtonAtIndex(), which dismisses the alert and then emits the
 * index. layoutPanel() leaves the panel's rectangle in m_panel for paintEvent(), so it has to run
 * before the first paint. A file-wide list of existing alerts serves visibleAlerts().
 */
#include "ui/kit/AlertView.h"

#include "ui/kit/Drawing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Alerts join when constructed and leave when destroyed, so the order is that of construction, not
// of showing. The list owns nothing.
QList<AlertView*>& alerts() {
    static QList<AlertView*> list;
    return list;
}

constexpr int panelWidth = 284;
constexpr int margin = 12;
constexpr int buttonHeight = 43;
constexpr int spacing = 8;

// Buttons that look like the alert's glassy keys.
const char* buttonStyle = R"(
QPushButton {
    color: white; font-weight: bold; font-size: 17px;
    border: 1px solid rgba(10, 20, 50, 200); border-radius: 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 rgba(255,255,255,110), stop:0.5 rgba(255,255,255,45),
        stop:0.51 rgba(255,255,255,20), stop:1 rgba(255,255,255,35));
}
QPushButton:focus { border: 2px solid rgba(255, 255, 255, 220); }
QPushButton:pressed { background: rgba(0, 0, 0, 90); }
QPushButton[cancel="true"] { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
        stop:0 rgba(255,255,255,70), stop:0.5 rgba(255,255,255,25),
        stop:0.51 rgba(0,0,0,20), stop:1 rgba(0,0,0,10)); }
)";

// Takes the active window unless that is itself an alert, then the first visible top-level widget
// of plain window type, which passes over dialogs, popups and tool windows. Null when there is
// neither; showInWindow() then gives the alert a title and size of its own.
QWidget* hostWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<AlertView*>(active))
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<AlertView*>(widget) &&
            widget->windowType() == Qt::Window)
            return widget;
    }
    return nullptr;
}

} // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles)
    : m_title(title), m_message(message), m_hasCancel(!cancelButtonTitle.isEmpty()) {
    setObjectName("alertView");
    // Qt deletes the alert when it is closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(title);
    // Cancel is appended first, so it has index 0 whenever it exists; the others then start at 1,
    // or at 0 without it.
    if (m_hasCancel)
        m_titles.append(cancelButtonTitle);
    m_titles.append(otherButtonTitles);

    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    // Fonts are set directly: a style sheet's font is known only once shown, too late to measure.
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet("color: white;");
    m_messageLabel = new QLabel(message, this);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    QFont messageFont = font();
    messageFont.setPixelSize(15);
    m_messageLabel->setFont(messageFont);
    m_messageLabel->setStyleSheet("color: white;");
    // layoutPanel() also leaves out an empty message, so it takes up no room.
    m_messageLabel->setVisible(!message.isEmpty());
    for (int i = 0; i < m_titles.size(); ++i) {
        auto* button = new QPushButton(m_titles[i], this);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        // This property selects the cancel="true" rule of the style sheet. It is set before the
        // sheet is applied, because a later change would not restyle the button by itself.
        button->setProperty("cancel", m_hasCancel && i == 0);
        button->setStyleSheet(buttonStyle);
        addButton(button);
    }
    alerts().append(this);
}

AlertView::~AlertView() {
    alerts().removeAll(this);
}

QList<AlertView*> AlertView::visibleAlerts() {
    QList<AlertView*> shown;
    for (AlertView* alert : alerts())
        if (!alert->isDismissed() && alert->isVisible())
            shown.append(alert);
    return shown;
}

// QWidget::show() is not virtual, so a call through a QWidget pointer would miss this one, and
// with it the choice of window, the layout and the focus.
void AlertView::show() {
    showInWindow(hostWindow());
}

// The layout comes after the alert has its size, because the panel is centred in it. The focus
// goes to button 1 when there is a cancel button and at least one more, otherwise to button 0, and
// to the alert itself when it has no buttons.
void AlertView::showInWindow(QWidget* window) {
    if (window) {
        cover(window);
    } else {
        setWindowTitle(m_title);
        resize(320, 460);
    }
    layoutPanel();
    // The qualified name matters: a plain show() would call AlertView::show(), which comes back
    // here without end.
    QWidget::show();
    raise();
    // The first button after the cancel button is the one Return presses first.
    if (QPushButton* first = m_buttons.value(m_hasCancel && m_buttons.size() > 1 ? 1 : 0))
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// An alert already dismissed, or an index with no button behind it, is ignored without a signal.
void AlertView::clickButtonAtIndex(int index) {
    if (isDismissed() || index < 0 || index >= m_titles.size())
        return;
    dismiss();
    emit buttonClicked(index);
}

void AlertView::layoutPanel() {
    // Places are worked out inside the panel first, then moved to where the panel stands.
    QList<QPair<QWidget*, QRect>> places;
    // The panel's width is fixed, so the content is 284 - 24 = 260 wide and only the height varies
    // with the wrapped text.
    const int inner = panelWidth - 2 * margin;
    int y = margin + 6;
    const int titleHeight = m_titleLabel->heightForWidth(inner);
    places.append({m_titleLabel, QRect(margin, y, inner, titleHeight)});
    y += titleHeight + spacing;
    if (!m_message.isEmpty()) {
        const int messageHeight = m_messageLabel->heightForWidth(inner);
        places.append({m_messageLabel, QRect(margin, y, inner, messageHeight)});
        y += messageHeight + spacing + 4;
    }
    // Two buttons sit side by side; any other number stacks, the cancel button last.
    if (m_buttons.size() == 2) {
        // With 260 inside, each half is (260 - 8) / 2 = 126. The buttons start at x 12 and 146,
        // and the second ends at 272, which leaves the same margin of 12 on the right.
        const int half = (inner - spacing) / 2;
        places.append({m_buttons[0], QRect(margin, y, half, buttonHeight)});
        places.append({m_buttons[1], QRect(margin + half + spacing, y, half, buttonHeight)});
        y += buttonHeight;
    } else {
        // Starts past the cancel button, which is placed after the loop. Only its place changes;
        // its index stays 0.
        for (int i = m_hasCancel ? 1 : 0; i < m_buttons.size(); ++i) {
            places.append({m_buttons[i], QRect(margin, y, inner, buttonHeight)});
            y += buttonHeight + spacing;
        }
        if (m_hasCancel) {
            places.append({m_buttons[0], QRect(margin, y, inner, buttonHeight)});
            y += buttonHeight + spacing;
        }
        // Takes back the gap added after the last button. Three stacked buttons add 3 * 51 = 153,
        // and 145 remain.
        y -= spacing;
    }
    const int panelHeight = y + margin + 2;
    // Centred in the alert's own coordinates. In an alert 320 wide the panel starts at x 18, so
    // the title, placed at 12 inside it, moves to 30: the widgets are children of the alert, not
    // of a panel widget, and need that shift.
    m_panel =
        QRect((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
    for (const auto& [widget, place] : places)
        widget->setGeometry(place.translated(m_panel.topLeft()));
}

void AlertView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const QRectF panel = QRectF(m_panel).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    Drawing::addRoundedRect(path, panel, 10);
    Drawing::drawWithShadow(painter, panel, QPointF(0, 4), 12, QColor(0, 0, 0, 140),
                            [&](QPainter& p) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.fillPath(path, QColor(8, 22, 68, 225));
                            });
    // The glossy upper edge of the phone's alert.
    QPainterPath gloss;
    Drawing::addRoundedRect(gloss, QRectF(panel.x() + 2, panel.y() + 2, panel.width() - 4, 34), 8);
    // The shine fades from alpha 90 to 8 over the 34 pixels below the panel's top.
    QLinearGradient shine(panel.topLeft(), panel.topLeft() + QPointF(0, 34));
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(1, QColor(255, 255, 255, 8));
    painter.fillPath(gloss, shine);
    // The outline is drawn last so that neither the fill nor the gloss covers its inner half.
    painter.setPen(QPen(QColor(235, 240, 250), 2));
    painter.drawPath(path);
}
