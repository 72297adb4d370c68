#pragma once

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints an archive row: a light gradient over a grey bottom line, the job's thumbnail pinned to
// the left (or the text icon), its date and time and its text. In editing mode the content
// moves right to make room for the row's edit control; the labels narrow while the row shows
// its delete confirmation. The banner of an empty archive is grey centred text.
class ArchiveRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 110;
    // How far the content moves right to make room for the edit control.
    static constexpr int editingIndent = 32;

    explicit ArchiveRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The labels' width for a row in that state.
    static int labelWidth(bool editing, bool showingConfirmation);
    // Where the confirmation button and the edit control of a row at that rectangle go.
    static QRect confirmationRect(const QRect& row);
    static QRect editControlRect(const QRect& row);

    // The icon of jobs without a photo; read from its file on first need.
    const QPixmap& textImage() const { return m_textImage; }
    int textImageLoads() const { return m_textImageLoads; }

private:
    static void drawText(QPainter& painter, const QRect& box, const QString& text);
    const QPixmap& scaledTextImage(qreal ratio) const;

    mutable QPixmap m_textImage;
    mutable QPixmap m_scaledTextImage;
    mutable int m_textImageLoads = 0;
    // Thumbnails drawn pinned, by the picture's cache key: the shadow costs a blur.
    mutable QCache<qint64, QPixmap> m_pinned;
};
