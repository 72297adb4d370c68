#pragma once

#include <QTimer>
#include <QWidget>

// A spinning wheel of twelve spokes that shows work in progress.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isActive(); }
    // Hidden while stopped, as the phone's spinner is by default.
    bool hidesWhenStopped() const { return true; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    QTimer m_timer;
    int m_step = 0;
};
