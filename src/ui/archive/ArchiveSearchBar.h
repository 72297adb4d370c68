#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <optional>

// The band above the archive's rows: a search field and, while something is typed, how many
// jobs match. Escape in the field clears it; Down moves on to the rows.
class ArchiveSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 44;

    explicit ArchiveSearchBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* matchCountLabel() const { return m_count; }
    // Shows the count of matches, or nothing when no search is typed.
    void showMatchCount(std::optional<int> matches);

signals:
    void textChanged(const QString& text);
    // Down in the field: the person goes on to the rows.
    void leaveDownward();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutField();

    QLineEdit* m_field;
    QLabel* m_count;
};
