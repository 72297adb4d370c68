#pragma once

#include "ui/kit/TextView.h"

#include <functional>

// The result box: read-only text that reports every tap on it.
class ResultTextView : public TextView {
    Q_OBJECT
public:
    explicit ResultTextView(QWidget* parent = nullptr);

    // What a tap calls (the target and its operation).
    void setTapHandler(std::function<void()> handler) { m_tapped = std::move(handler); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_tapped;
};
