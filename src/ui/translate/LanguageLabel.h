#pragma once

#include <QLabel>

// A large language name that says when it was clicked.
class LanguageLabel : public QLabel {
    Q_OBJECT
public:
    explicit LanguageLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
