#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class Image;

// Shows a picture whole, proportions kept and centred (aspect fit). It draws from a copy scaled
// to its own size, so a large photo costs its full size only once, in the picture itself.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    std::shared_ptr<Image> image() const { return m_image; }
    // None clears the view and lets the picture go.
    void setImage(std::shared_ptr<Image> image);

    // Where the picture shows, in the view's coordinates (empty without one).
    QRectF shownRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The copy drawn, at the size the picture shows at; made when painting needs it.
    void makeDisplayCopy();

    std::shared_ptr<Image> m_image;
    QImage m_display;
};
