/*
 * Draws a band with a search field and an optional match count, and turns typing and two keys into
 * signals for its owner. The band does no searching itself: text changes are passed on, and the
 * owner answers with a count. Showing or hiding that count lays out the field again, since both
 * share one line.
 */
#include "ui/archive/ArchiveSearchBar.h"

#include "ui/kit/Drawing.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int margin = 8;
// Room the field gives up while the count shows: a 6 pixel gap and a 78 pixel label.
constexpr int countWidth = 84;

} // namespace

ArchiveSearchBar::ArchiveSearchBar(QWidget* parent) : QWidget(parent) {
    setObjectName("searchBar");
    m_field = new QLineEdit(this);
    m_field->setObjectName("searchField");
    m_field->setAccessibleName(QStringLiteral("Search translations"));
    m_field->setPlaceholderText(QStringLiteral("Search"));
    // Has to come before the loop below, which looks for the button this call creates.
    m_field->setClearButtonEnabled(true);
    // The field's own clear button, named for a screen reader.
    for (QToolButton* clear : m_field->findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("Clear search"));
        clear->setToolTip(QStringLiteral("Clear search"));
    }
    m_field->setStyleSheet(
        "QLineEdit { background: white; color: rgb(42, 42, 42); font-size: 15px; border: 1px "
        "solid rgb(120, 132, 146); border-radius: 14px; padding: 0 10px; }"
        "QLineEdit:focus { border: 2px solid rgb(40, 90, 200); }");
    // The filter sees a key before the field does, so Escape and Down can be taken from it.
    m_field->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName("matchCount");
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_count->setStyleSheet("color: rgb(44, 56, 70); font-weight: bold; font-size: 13px;");
    m_count->hide();
    connect(m_field, &QLineEdit::textChanged, this, &ArchiveSearchBar::textChanged);
}

void ArchiveSearchBar::showMatchCount(std::optional<int> matches) {
    if (!matches) {
        m_count->clear();
        m_count->hide();
    } else {
        m_count->setText(*matches == 0   ? QStringLiteral("No matches")
                         : *matches == 1 ? QStringLiteral("1 match")
                                         : QStringLiteral("%1 matches").arg(*matches));
        m_count->show();
    }
    // Must follow the show or hide above, because the field's width depends on whether the count
    // is shown.
    layoutField();
}

bool ArchiveSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Clearing emits textChanged, so the owner's search ends as well. In an empty field Escape
        // is not taken and goes on as usual.
        if (key->key() == Qt::Key_Escape && !m_field->text().isEmpty()) {
            m_field->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            emit leaveDownward();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ArchiveSearchBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The phone's search band: blue-grey, a darker line below.
    Drawing::fillVerticalGradient(painter, QRectF(0, 0, width(), bandHeight - 1),
                                  Drawing::rgb(206, 213, 222), Drawing::rgb(170, 182, 196));
    painter.fillRect(QRect(0, bandHeight - 1, width(), 1), Drawing::rgb(120, 132, 146));
}

void ArchiveSearchBar::resizeEvent(QResizeEvent*) {
    layoutField();
}

void ArchiveSearchBar::layoutField() {
    const int fieldHeight = 30;
    const int top = (bandHeight - 1 - fieldHeight) / 2;
    // Asks whether the count would show once the band does; isVisible() would be false as long as
    // the band itself is hidden.
    const int reserved = m_count->isVisibleTo(this) ? countWidth : 0;
    // At width 320 the field is 304 wide, or 220 with the count, which then runs from 234 to 312.
    // The top is (44 - 1 - 30) / 2 = 6.
    m_field->setGeometry(margin, top, width() - 2 * margin - reserved, fieldHeight);
    m_count->setGeometry(width() - margin - countWidth + 6, top, countWidth - 6, fieldHeight);
}
