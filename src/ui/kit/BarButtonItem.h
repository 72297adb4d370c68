#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button of the navigation bar: an image or a title on a bordered key, or the blue "done" key.
class BarButtonItem : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { Plain, Bordered, Done, Back };

    BarButtonItem(const QPixmap& image, Style style, QWidget* parent = nullptr);
    BarButtonItem(const QString& title, Style style, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    void setStyle(Style style);
    // A new title, also the accessible name.
    void setTitle(const QString& title);
    const QPixmap& image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    QPixmap m_image;
};
