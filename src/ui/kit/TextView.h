#pragma once

#include <QPlainTextEdit>

// A multi-line text box that knows whether it is the first responder (the one being edited) and
// says when editing begins and when the person changes the text; text set by the program says
// nothing.
class TextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);

    // Return ends the text instead of breaking the line: it inserts nothing and says
    // `returnPressed`.
    void setReturnSubmits(bool submits) { m_returnSubmits = submits; }

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    // Editing begins; true when the box is being edited after it.
    bool becomeFirstResponder();
    // Editing ends.
    void resignFirstResponder();
    bool isFirstResponder() const { return m_firstResponder; }

    void setTextColor(const QColor& color);

signals:
    void editingStarted();
    // The person is about to change the text (typing, deleting, pasting, cutting).
    void userEditing();
    void returnPressed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_returnSubmits = false;
    bool m_firstResponder = false;
    bool m_resigning = false;
};
