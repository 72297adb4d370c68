#pragma once

#include <QLabel>

class LanguageLabel;

class LanguageLabelDelegate {
public:
    virtual ~LanguageLabelDelegate() = default;
    virtual void labelWasTapped(LanguageLabel* label) = 0;
};

// A large language name that reports taps to its delegate.
class LanguageLabel : public QLabel {
    Q_OBJECT
public:
    explicit LanguageLabel(QWidget* parent = nullptr);

    LanguageLabelDelegate* delegate() const { return m_delegate; }
    void setDelegate(LanguageLabelDelegate* delegate) { m_delegate = delegate; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LanguageLabelDelegate* m_delegate = nullptr;
};
