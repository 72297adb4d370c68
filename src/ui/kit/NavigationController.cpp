/*
 * Keeps a stack of screens, shows the last one under a bar and slides between screens on push and
 * pop. Each push or pop first ends a slide still running, then changes m_stack, and showTop()
 * refreshes the bar, places the new top and starts the slide or finishes at once. The screen on
 * its way out waits in m_leaving until finishAnimation() hides it and, if it is no longer in the
 * stack, releases it. The bar holds no stack of its own: showItems() is given the top screen and
 * the one below whenever either may have changed.
 */
#include "ui/kit/NavigationController.h"

#include "ui/kit/BarButtonItem.h"
#include "ui/kit/Drawing.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr int slideMilliseconds = 280;

} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    m_backButton = new BarButtonItem(QString(), BarButtonItem::Style::Back, this);
    m_backButton->setObjectName("backButton");
    m_backButton->hide();
    connect(m_backButton, &QAbstractButton::clicked, this, &NavigationBar::backPressed);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName("titleLabel");
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet("color: white;");
}

// The label's own text may be shrunk or elided, so the title is read from the property that
// showItems() stores.
QString NavigationBar::title() const {
    return m_titleLabel->property("fullTitle").toString();
}

void NavigationBar::showItems(Screen* top, Screen* below) {
    m_titleLabel->setProperty("fullTitle", top ? top->title() : QString());
    if (below) {
        // A long title of the screen below gives way to "Back", as on the phone.
        QString title = below->title();
        if (title.isEmpty() || m_backButton->fontMetrics().horizontalAdvance(title) > 72)
            title = tr("Back");
        m_backButton->setText(title);
        m_backButton->setAccessibleName(title);
        m_backButton->resize(m_backButton->sizeHint().width(), 30);
        m_backButton->show();
    } else {
        m_backButton->hide();
    }
    // The right button belongs to its screen; the bar only borrows it while the screen is on top.
    if (m_rightButton && m_rightButtonOwner && m_rightButton->parent() == this) {
        // The button goes back to its screen only if it still sits in the bar; both pointers turn
        // null by themselves when their object is deleted.
        m_rightButton->hide();
        m_rightButton->setParent(m_rightButtonOwner);
    }
    m_rightButton = top ? top->rightBarButtonItem() : nullptr;
    m_rightButtonOwner = top;
    if (m_rightButton) {
        // Changing the parent hides a widget, hence the show() that follows.
        m_rightButton->setParent(this);
        m_rightButton->resize(m_rightButton->sizeHint());
        m_rightButton->show();
    }
    layoutItems();
}

void NavigationBar::layoutItems() {
    const int y = (height - 30) / 2;
    m_backButton->move(5, y);
    // The wider side's space is kept free on both sides so that the title stays centred. In a bar
    // 320 wide, a back key of 60 and a right button of 50 reserve 70 on each side and leave 180.
    int reserved = m_backButton->isVisible() ? m_backButton->width() + 10 : 10;
    if (m_rightButton) {
        m_rightButton->move(width() - 5 - m_rightButton->width(), y);
        reserved = std::max(reserved, m_rightButton->width() + 10);
    }
    // The title stands in the middle of the bar; a long one shrinks, then is cut short.
    const int available = std::max(0, width() - 2 * reserved);
    QFont titleFont = m_titleLabel->font();
    // Measuring starts from the full size again, because an earlier layout may have left a smaller
    // font in the label.
    titleFont.setPixelSize(20);
    const QString title = m_titleLabel->property("fullTitle").toString();
    // Text width grows with the size: one measure gives the size that fits.
    const int fullWidth = QFontMetrics(titleFont).horizontalAdvance(title);
    if (fullWidth > available && available > 0 && isVisible())
        titleFont.setPixelSize(std::max(14, 20 * available / fullWidth));
    // With 180 available, a title 240 wide at size 20 gets 20 * 180 / 240 = 15 and fits. One 400
    // wide would need 9, stays at 14 and is elided.
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setText(QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, available));
    m_titleLabel->setGeometry(reserved, 0, available, height);
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    layoutItems();
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bar = rect();
    // The phone's blue-grey bar: a lighter upper half over a darker lower half.
    Drawing::fillVerticalGradient(painter, QRectF(0, 0, bar.width(), bar.height() / 2),
                                  QColor(176, 188, 205), QColor(129, 149, 175));
    Drawing::fillVerticalGradient(painter,
                                  QRectF(0, bar.height() / 2, bar.width(), bar.height() / 2),
                                  QColor(119, 140, 168), QColor(109, 132, 162));
    painter.fillRect(QRectF(0, bar.height() - 1, bar.width(), 1), QColor(45, 54, 66));
}

NavigationController::NavigationController(QWidget* parent) : QWidget(parent) {
    m_bar = new NavigationBar(this);
    m_content = new QWidget(this);
    m_content->setObjectName("contentArea");
    connect(m_bar, &NavigationBar::backPressed, this, [this] { popScreenAnimated(true); });
    m_slide.setDuration(slideMilliseconds);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    // This runs when a slide reaches its end; a slide cut short is handled by a direct call to
    // finishAnimation().
    connect(&m_slide, &QVariantAnimation::finished, this, [this] { finishAnimation(); });
}

void NavigationController::setRootScreen(Screen* root) {
    Q_ASSERT(m_stack.isEmpty());
    m_stack.append(root);
    root->m_navigationController = this;
    root->setParent(m_content);
    // The bar also shows the title of the screen below the top, so a change in a covered screen
    // matters too.
    connect(root, &Screen::navigationItemChanged, this, [this] { refreshBar(); });
    showTop(nullptr, false, true);
}

void NavigationController::pushScreen(Screen* screen, bool animated) {
    // A slide under way still holds its screen in m_leaving; it must be put away before showTop()
    // stores another there.
    finishAnimation();
    Screen* previous = topScreen();
    m_stack.append(screen);
    screen->m_navigationController = this;
    screen->setParent(m_content);
    connect(screen, &Screen::navigationItemChanged, this, [this] { refreshBar(); });
    showTop(previous, animated, true);
}

bool NavigationController::popScreenAnimated(bool animated) {
    if (m_stack.size() <= 1)
        return false;
    finishAnimation();
    Screen* leaving = m_stack.takeLast();
    showTop(leaving, animated, false);
    return true;
}

void NavigationController::popToRootScreenAnimated(bool animated) {
    if (m_stack.size() <= 1)
        return;
    finishAnimation();
    Screen* leaving = m_stack.takeLast();
    // Only the old top slides away. With root, A, B and C stacked, C is kept for the slide, B and
    // A are released here unseen, and the root appears beneath C.
    while (m_stack.size() > 1) {
        Screen* below = m_stack.takeLast();
        if (below) {
            below->m_navigationController = nullptr;
            below->hide();
            release(below);
        }
    }
    showTop(leaving, animated, false);
}

Screen* NavigationController::topScreen() const {
    return m_stack.isEmpty() ? nullptr : m_stack.last().data();
}

QList<Screen*> NavigationController::viewControllers() const {
    QList<Screen*> screens;
    for (const auto& screen : m_stack)
        if (screen)
            screens.append(screen);
    return screens;
}

// Brings the view in line with a stack that has already changed. `previous` is the screen that was
// on top, or null for the first one; `forward` tells a push from a pop.
void NavigationController::showTop(Screen* previous, bool animated, bool forward) {
    Screen* top = topScreen();
    animated = animated && isVisible();
    // Done before anything is released, so that the bar hands the right button back while its
    // screen still exists.
    refreshBar();
    const QRect area = m_content->rect();
    if (top) {
        top->setGeometry(area);
        top->show();
        top->raise();
    }
    if (!forward && previous) {
        // A popped screen goes once it has slid away.
        previous->m_navigationController = nullptr;
        m_leaving = previous;
        // A popped screen moves off above the one it uncovers.
        previous->raise();
    } else if (previous) {
        m_leaving = previous;
    }
    if (animated && previous && top) {
        const int width = area.width();
        // The old handler captured the screens of the previous slide and must not move them again.
        disconnect(&m_slide, &QVariantAnimation::valueChanged, nullptr, nullptr);
        connect(&m_slide, &QVariantAnimation::valueChanged, this,
                [this, top, previous, width, forward](const QVariant& value) {
                    // The upper screen crosses the full width while the lower one moves a third of
                    // it. At width 320 a push takes the new screen from 320 to 0 and the old one
                    // from 0 to -106; a pop runs the same paths backwards.
                    const qreal t = value.toReal();
                    if (forward) {
                        top->move(int(width * (1 - t)), 0);
                        previous->move(int(-width / 3.0 * t), 0);
                    } else {
                        previous->move(int(width * t), 0);
                        top->move(int(-width / 3.0 * (1 - t)), 0);
                    }
                });
        // The new screen starts outside the right edge, so it does not flash in place before the
        // first step.
        if (forward)
            top->move(width, 0);
        m_slide.start();
    } else {
        finishAnimation();
    }
    // Listeners see the final stack, though the slide may still be running.
    emit stackChanged();
}

// Can be called at any time, with or without a slide, and leaves the top screen at the origin.
void NavigationController::finishAnimation() {
    if (m_slide.state() == QAbstractAnimation::Running) {
        disconnect(&m_slide, &QVariantAnimation::valueChanged, nullptr, nullptr);
        m_slide.stop();
    }
    Screen* top = topScreen();
    if (top)
        top->move(0, 0);
    if (m_leaving) {
        Screen* leaving = m_leaving;
        // Cleared first, so that a nested call finds nothing left to put away.
        m_leaving = nullptr;
        leaving->hide();
        leaving->move(0, 0);
        // A screen covered by a push is still in the stack and is only hidden; a popped one is let
        // go.
        if (!m_stack.contains(leaving))
            release(leaving);
    }
}

void NavigationController::release(Screen* screen) {
    // Without this, a screen that is kept and pushed again would be connected twice.
    disconnect(screen, nullptr, this, nullptr);
    // A screen with m_owner set outlives the pop: it returns to that owner, or to no parent when
    // the owner is not a widget.
    if (screen->m_owner) {
        screen->hide();
        if (auto* owner = qobject_cast<QWidget*>(screen->m_owner.data()))
            screen->setParent(owner);
        else
            screen->setParent(nullptr);
        return;
    }
    // The pop may have been started from the screen's own code, so it is deleted only later.
    screen->deleteLater();
}

void NavigationController::refreshBar() {
    Screen* top = topScreen();
    // A screen deleted elsewhere leaves a null entry, and then no back key is shown.
    Screen* below = m_stack.size() > 1 ? m_stack[m_stack.size() - 2].data() : nullptr;
    m_bar->showItems(top, below);
}

void NavigationController::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(0, 0, width(), NavigationBar::height);
    m_content->setGeometry(0, NavigationBar::height, width(),
                           std::max(0, height() - NavigationBar::height));
    // Covered screens are resized too and have the right size when uncovered. One sliding out
    // after a pop has left the stack and keeps its old size.
    for (const auto& screen : m_stack)
        if (screen)
            screen->setGeometry(m_content->rect());
}
