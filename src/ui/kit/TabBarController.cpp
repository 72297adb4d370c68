/*
 * Shows one of several navigation stacks above a painted bar of keys. A click on a key only emits
 * a signal carrying its tab; the selection moves when setSelectedScreen is called, so the owner
 * stands between tap and switch. Tabs and keys sit in two lists that share one index, and a
 * selected index of -1 means that no tab has been added yet. Each change of selection goes through
 * select, which keeps the stack and the keys in step.
 */
#include "ui/kit/TabBarController.h"

#include "ui/kit/Drawing.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/TabBarAccessibility.h"

#include <QAccessible>
#include <QPainter>
#include <QStackedWidget>

TabBarButton::TabBarButton(const QString& title, const QIcon& icon, QWidget* parent)
    : QAbstractButton(parent) {
    TabBarAccessibility::install();
    setText(title);
    setIcon(icon);
    setAccessibleName(title);
    // Tab reaches the key, but a click does not take the focus away from the screen above.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TabBarButton::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    // In this event the bits name the states that changed, not their new values. It is therefore
    // true on deselection as well, and the reader then asks the interface for the present state.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TabBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (m_selected) {
        QPainterPath path;
        Drawing::addRoundedRect(path, area, 4);
        painter.fillPath(path, QColor(255, 255, 255, 38));
    }
    // The window has this attribute once the focus was moved by keyboard, so mouse users see no
    // dotted ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(QColor(255, 255, 255, 140), 1, Qt::DotLine));
        painter.drawRoundedRect(area, 4, 4);
    }
    // The icon is drawn as a silhouette: blue when selected, grey otherwise.
    const QSize iconSize(30, 30);
    const qreal ratio = devicePixelRatioF();
    QPixmap shape = icon().pixmap(iconSize, ratio);
    if (!shape.isNull()) {
        QPixmap tinted(shape.size());
        // The copied ratio lets the drawing below keep to logical units: at ratio 2 a shape of 60
        // x 60 device pixels is still covered by a 30 x 30 fill. It must be set before the painter
        // opens on the pixmap.
        tinted.setDevicePixelRatio(shape.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, shape);
        // SourceIn keeps the gradient only where the shape is already opaque, and in proportion to
        // its alpha. This needs the transparent fill above, or the whole square would be coloured.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient gradient(0, 0, 0, iconSize.height());
        if (m_selected) {
            gradient.setColorAt(0, QColor(170, 225, 255));
            gradient.setColorAt(1, QColor(20, 130, 230));
        } else {
            gradient.setColorAt(0, QColor(160, 160, 160));
            gradient.setColorAt(1, QColor(110, 110, 110));
        }
        tint.fillRect(QRect(QPoint(0, 0), iconSize), gradient);
        // The pixmap must have no active painter when it is drawn onto the key.
        tint.end();
        painter.drawPixmap(QPointF((width() - iconSize.width()) / 2.0, 3), tinted);
    }
    QFont small = font();
    small.setPixelSize(10);
    small.setBold(true);
    painter.setFont(small);
    painter.setPen(m_selected ? QColor(255, 255, 255) : QColor(150, 150, 150));
    painter.drawText(QRectF(0, height() - 15, width(), 13), Qt::AlignCenter, text());
}

TabBarController::TabBarController(QWidget* parent) : QWidget(parent) {
    m_stack = new QStackedWidget(this);
    m_bar = new QWidget(this);
    m_bar->setObjectName("tabBar");
}

void TabBarController::addTab(NavigationController* tab, const QString& title, const QIcon& icon) {
    const int index = int(m_tabs.size());
    m_tabs.append(tab);
    m_stack->addWidget(tab);
    auto* button = new TabBarButton(title, icon, m_bar);
    button->setObjectName(QStringLiteral("tab%1").arg(index));
    connect(button, &QAbstractButton::clicked, this, [this, index] { userTappedTab(index); });
    m_buttons.append(button);
    // The first tab selects itself. Its key must be in m_buttons by now, or it would not be marked
    // as selected.
    if (m_selected < 0)
        select(0);
    // Existing keys have to shrink to make room for the new one. A null event will do, since the
    // handler does not look at it.
    resizeEvent(nullptr);
}

QList<NavigationController*> TabBarController::viewControllers() const {
    QList<NavigationController*> tabs;
    for (const auto& tab : m_tabs)
        tabs.append(tab);
    return tabs;
}

NavigationController* TabBarController::selectedScreen() const {
    // The tabs are held by QPointer, so a stack deleted elsewhere gives null here too.
    return m_selected < 0 ? nullptr : m_tabs.value(m_selected).data();
}

void TabBarController::setSelectedScreen(NavigationController* tab) {
    // A stack that is not one of the tabs leaves the selection alone.
    const int index = int(m_tabs.indexOf(tab));
    if (index >= 0)
        select(index);
}

void TabBarController::userTappedTab(int index) {
    if (index < 0 || index >= m_tabs.size())
        return;
    emit tabTapped(m_tabs[index]);
}

void TabBarController::select(int index) {
    if (index == m_selected)
        return;
    // The stack hides the tab left and shows the one entered: their top screens hear it.
    m_selected = index;
    m_stack->setCurrentIndex(index);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == index);
}

void TabBarController::resizeEvent(QResizeEvent*) {
    m_stack->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    const int count = int(m_buttons.size());
    for (int i = 0; i < count; ++i) {
        // Both edges are computed from the full width, so rounding does not add up and the last
        // key ends at the bar's edge: 320 pixels and 3 keys give edges at 0, 106, 213 and 320. The
        // 4 pixels taken off leave a gap between keys.
        const int left = width() * i / count;
        const int right = width() * (i + 1) / count;
        m_buttons[i]->setGeometry(left + 2, 1, right - left - 4, barHeight - 2);
    }
}

void TabBarController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bar(0, height() - barHeight, width(), barHeight);
    // The gradient covers only the upper half and a flat near-black the lower, which gives the
    // glossy edge across the middle.
    Drawing::fillVerticalGradient(painter, QRectF(bar.x(), bar.y(), bar.width(), bar.height() / 2),
                                  QColor(62, 62, 62), QColor(30, 30, 30));
    painter.fillRect(QRectF(bar.x(), bar.y() + bar.height() / 2, bar.width(), bar.height() / 2),
                     QColor(8, 8, 8));
    painter.fillRect(QRectF(bar.x(), bar.y(), bar.width(), 1), QColor(90, 90, 90));
}
