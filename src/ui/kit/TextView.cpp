#include "ui/kit/TextView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QPlainTextEdit { background: transparent; }");
    setTabChangesFocus(true);
}

void TextView::setText(const QString& text) {
    if (text == toPlainText())
        return;
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void TextView::setTextColor(const QColor& color) {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

bool TextView::becomeFirstResponder() {
    if (m_firstResponder) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (isReadOnly())
        return false;
    if (m_delegate && !m_delegate->textViewShouldBeginEditing(this))
        return false;
    m_firstResponder = true;
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TextView::resignFirstResponder() {
    m_firstResponder = false;
    if (hasFocus()) {
        m_resigning = true;
        clearFocus();
        m_resigning = false;
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    // A click or Tab into the box begins editing, if the delegate allows it.
    if (!m_firstResponder && !isReadOnly() && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        if (m_delegate && !m_delegate->textViewShouldBeginEditing(this)) {
            clearFocus();
            return;
        }
        m_firstResponder = true;
    }
    QPlainTextEdit::focusInEvent(event);
}

void TextView::focusOutEvent(QFocusEvent* event) {
    // Losing focus to another window or a popup does not end editing; moving elsewhere does.
    if (!m_resigning && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::OtherFocusReason)
        m_firstResponder = false;
    QPlainTextEdit::focusOutEvent(event);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (!m_firstResponder && !isReadOnly() && !becomeFirstResponder())
        return;
    QPlainTextEdit::mousePressEvent(event);
}

bool TextView::allowChange(const QString& replacement) {
    if (!m_delegate)
        return true;
    const QTextCursor cursor = textCursor();
    const int position = cursor.selectionStart();
    const int length = cursor.selectionEnd() - cursor.selectionStart();
    return m_delegate->textViewShouldChangeText(this, position, length, replacement);
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QString replacement;
    bool changes = false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        replacement = QStringLiteral("\n");
        changes = true;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        changes = !toPlainText().isEmpty();
        break;
    default:
        if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
            event->matches(QKeySequence::Redo)) {
            changes = true;
        } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                   !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            replacement = event->text();
            changes = true;
        }
        break;
    }
    if (changes && !allowChange(replacement)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextView::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText() || !allowChange(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
