#pragma once

#include <QPlainTextEdit>

class TextView;

// Asked before editing begins and before each change the user makes, as a phone's text view
// asks its delegate. Text set by the program asks no one.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView* textView) = 0;
    // `replacement` replaces the characters from `position` on, `length` of them; Return
    // arrives as "\n".
    virtual bool textViewShouldChangeText(TextView* textView, int position, int length,
                                          const QString& replacement) = 0;
};

// A multi-line text box that knows whether it is the first responder (the one being edited).
class TextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);

    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    // Editing begins (when the delegate allows it); true when the box is being edited after it.
    bool becomeFirstResponder();
    // Editing ends.
    void resignFirstResponder();
    bool isFirstResponder() const { return m_firstResponder; }

    void setTextColor(const QColor& color);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool allowChange(const QString& replacement);

    TextViewDelegate* m_delegate = nullptr;
    bool m_firstResponder = false;
    bool m_resigning = false;
};
