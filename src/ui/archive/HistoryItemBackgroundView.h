#pragma once

#include <QWidget>

// The background of an archive item: an upper band for the photo or the original text, a grey
// line, and a lower band for the translation.
class HistoryItemBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryItemBackgroundView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
