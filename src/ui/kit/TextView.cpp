/*
 * Wraps a plain text editor with an editing state that is separate from Qt's keyboard focus.
 * Focus, clicks and direct calls can start editing, and a flag set before the signal keeps one
 * start from being announced twice. Key presses and pasted text are announced before the base
 * class applies them, so listeners still see the old text.
 */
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
    // Tab leaves the box instead of inserting a tab character.
    setTabChangesFocus(true);
}

void TextView::setText(const QString& text) {
    // Replacing the text would reset the cursor and the undo history, so setting an equal text
    // leaves both alone.
    if (text == toPlainText())
        return;
    setPlainText(text);
    // A long text opens at its beginning, where reading starts.
    moveCursor(QTextCursor::Start);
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
    // Set before setFocus(), whose focusInEvent would otherwise emit editingStarted a second time.
    m_firstResponder = true;
    emit editingStarted();
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TextView::resignFirstResponder() {
    m_firstResponder = false;
    if (hasFocus()) {
        // Marks the focus loss as caused by this call, so focusOutEvent leaves the editing state
        // to it.
        m_resigning = true;
        clearFocus();
        m_resigning = false;
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    // A click or Tab into the box begins editing.
    if (!m_firstResponder && !isReadOnly() && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason) {
        m_firstResponder = true;
        emit editingStarted();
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

void TextView::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Works out whether the key would edit the text before the base class handles it. Paste is not
    // matched here because it arrives through insertFromMimeData().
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
        // Deleting in an empty box changes nothing, so it is not announced.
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
    if (m_returnSubmits && replacement == QLatin1String("\n")) {
        event->accept();
        emit returnPressed();
        return;
    }
    if (changes)
        emit userEditing();
    QPlainTextEdit::keyPressEvent(event);
}

void TextView::insertFromMimeData(const QMimeData* source) {
    // Content without text, such as a bare image, is dropped without a signal.
    if (!source->hasText())
        return;
    emit userEditing();
    QPlainTextEdit::insertFromMimeData(source);
}
