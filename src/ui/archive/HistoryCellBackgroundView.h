#pragma once

#include <QWidget>

// The background of the archive's job rows: a light gradient over a grey bottom line.
class HistoryCellBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryCellBackgroundView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
