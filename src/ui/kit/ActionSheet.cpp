/*
 * Stacks buttons on a panel at the bottom edge of an overlay. The constructor settles the order of
 * the buttons and so their indices; showInView() lays the panel out where it will rest and then
 * slides it there from below; clickButtonAtIndex() dismisses the sheet and reports the index. A
 * file-wide list holds the existing sheets, from which visibleSheets() picks those on screen.
 */
#include "ui/kit/ActionSheet.h"

#include "ui/kit/Drawing.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Plain pointers, not owned: a sheet enters in its constructor and must leave in its destructor,
// or visibleSheets() would follow a dangling one.
QList<ActionSheet*>& sheets() {
    static QList<ActionSheet*> list;
    return list;
}

constexpr int margin = 20;
constexpr int buttonHeight = 46;
constexpr int spacing = 8;

// Returns a string literal, so the pointer stays valid after the call. The focus border is thicker
// than the usual one, which lets a keyboard user see where Return or Space will land.
const char* styleFor(bool destructive, bool cancel) {
    if (destructive) {
        return "QPushButton { color: white; font-weight: bold; font-size: 19px;"
               " border: 1px solid rgb(90,10,10); border-radius: 8px;"
               " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(236,120,120),"
               " stop:0.5 rgb(206,42,42), stop:1 rgb(170,18,18)); }"
               "QPushButton:focus { border: 2px solid white; }"
               "QPushButton:pressed { background: rgb(130,10,10); }";
    }
    if (cancel) {
        return "QPushButton { color: white; font-weight: bold; font-size: 19px;"
               " border: 1px solid rgb(20,20,20); border-radius: 8px;"
               " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgb(120,120,120),"
               " stop:0.5 rgb(70,70,70), stop:1 rgb(45,45,45)); }"
               "QPushButton:focus { border: 2px solid white; }"
               "QPushButton:pressed { background: rgb(30,30,30); }";
    }
    return "QPushButton { color: rgb(20,20,20); font-weight: bold; font-size: 19px;"
           " border: 1px solid rgb(60,60,60); border-radius: 8px;"
           " background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 white,"
           " stop:0.5 rgb(236,236,236), stop:1 rgb(214,214,214)); }"
           "QPushButton:focus { border: 2px solid rgb(40,90,200); }"
           "QPushButton:pressed { background: rgb(180,190,210); }";
}

} // namespace

ActionSheet::ActionSheet(const QString& title, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle,
                         const QStringList& otherButtonTitles) {
    setObjectName("actionSheet");
    // An empty title means no such button, and its index stays -1. Otherwise the index is the size
    // of the list just before the append: a destructive title, two others and a cancel title give
    // destructive 0, others 1 and 2, cancel 3.
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = int(m_titles.size());
        m_titles.append(destructiveButtonTitle);
    }
    m_titles.append(otherButtonTitles);
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = int(m_titles.size());
        m_titles.append(cancelButtonTitle);
    }
    m_panel = new QWidget(this);
    m_panel->setObjectName("actionSheetPanel");
    if (!title.isEmpty()) {
        m_titleLabel = new QLabel(title, m_panel);
        m_titleLabel->setAlignment(Qt::AlignCenter);
        m_titleLabel->setWordWrap(true);
        m_titleLabel->setStyleSheet("color: white; font-size: 14px;");
    }
    // Buttons are made in the order of m_titles, so one index serves both lists. An absent role
    // has index -1, which i never equals, so no button gets its style by mistake.
    for (int i = 0; i < m_titles.size(); ++i) {
        auto* button = new QPushButton(m_titles[i], m_panel);
        button->setObjectName(QStringLiteral("sheetButton%1").arg(i));
        button->setAccessibleName(m_titles[i]);
        button->setStyleSheet(styleFor(i == m_destructiveIndex, i == m_cancelIndex));
        addButton(button);
    }
    // Only the position is animated; the size that layoutPanel() gives the panel is left alone.
    m_slide.setTargetObject(m_panel);
    m_slide.setPropertyName("pos");
    m_slide.setDuration(250);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    sheets().append(this);
}

ActionSheet::~ActionSheet() {
    sheets().removeAll(this);
}

QList<ActionSheet*> ActionSheet::visibleSheets() {
    QList<ActionSheet*> shown;
    for (ActionSheet* sheet : sheets())
        if (!sheet->isDismissed() && sheet->isVisible())
            shown.append(sheet);
    return shown;
}

void ActionSheet::showInView(QWidget* view) {
    if (view) {
        cover(view);
    } else {
        // Without a view to cover, the sheet needs a size of its own before the panel can be laid
        // out in it.
        resize(320, 460);
    }
    layoutPanel();
    show();
    raise();
    // The panel already stands at its resting place, which becomes the end of the slide. The start
    // has the same x but y at the sheet's height, just out of sight: a panel 192 high in a sheet
    // 460 high slides from y 460 to 268.
    const QPoint shown = m_panel->pos();
    m_slide.setStartValue(QPoint(shown.x(), height()));
    m_slide.setEndValue(shown);
    m_slide.start();
    // A keyboard must not destroy by a hasty Return: the focus starts on cancel then.
    const int first = m_destructiveIndex >= 0 && m_cancelIndex >= 0 ? m_cancelIndex
                      : m_buttons.isEmpty()                         ? -1
                                                                    : 0;
    // With no buttons first is -1, and the focus is left where it was.
    if (first >= 0)
        m_buttons[first]->setFocus(Qt::OtherFocusReason);
}

// A sheet already dismissed, or an index with no button behind it, is ignored without a signal.
void ActionSheet::clickButtonAtIndex(int index) {
    if (isDismissed() || index < 0 || index >= m_titles.size())
        return;
    m_slide.stop();
    dismiss();
    emit buttonClicked(index);
}

// Works downwards from the panel's top to find its height, then sets it flush with the bottom
// edge. Without a title, two actions stand at y 14 and 68, cancel at 128 after its extra 6, and y
// ends at 182, so the panel is 192 high.
void ActionSheet::layoutPanel() {
    const int inner = width() - 2 * margin;
    int y = 14;
    if (m_titleLabel) {
        // The title wraps, so its height depends on the width it is given.
        const int titleHeight = m_titleLabel->heightForWidth(inner);
        m_titleLabel->setGeometry(margin, y, inner, titleHeight);
        y += titleHeight + spacing;
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        // The cancel button stands a little apart from the actions.
        if (i == m_cancelIndex && i > 0)
            y += 6;
        m_buttons[i]->setGeometry(margin, y, inner, buttonHeight);
        y += buttonHeight + spacing;
    }
    const int panelHeight = y + 10;
    m_panel->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

void ActionSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    // The panel is given no background of its own; the sheet paints one beneath it at its current
    // geometry, so the backdrop follows the slide.
    const QRectF panel = m_panel->geometry();
    // The phone's smoky sheet: translucent dark grey with a light top edge.
    Drawing::fillVerticalGradient(painter, panel, QColor(70, 70, 70, 235), QColor(25, 25, 25, 235));
    painter.fillRect(QRectF(panel.x(), panel.y(), panel.width(), 1), QColor(160, 160, 160));
}

// Without a cancel button Escape stands for the last button; with no buttons at all the result is
// -1.
int ActionSheet::escapeButtonIndex() const {
    return m_cancelIndex >= 0 ? m_cancelIndex : int(m_titles.size()) - 1;
}

void ActionSheet::mousePressEvent(QMouseEvent* event) {
    // A tap on the dimmed part is taken but does nothing, as on the phone.
    event->accept();
}
