#pragma once

#include "ui/kit/ModalOverlay.h"

#include <memory>

namespace Ui {
class ProgressView;
}

// The busy overlay while a photo is read: the spinner, what it waits for, and Cancel (Escape
// presses it), which says cancelled() and takes the overlay away.
class PhotoReadingOverlay : public ModalOverlay {
    Q_OBJECT
public:
    explicit PhotoReadingOverlay(const QString& message);
    ~PhotoReadingOverlay() override;

    // Covers `window`, with the keys on Cancel.
    void showIn(QWidget* window);
    // Takes it away without saying cancelled() (the read has ended).
    void remove();

    QPushButton* cancelButton() const { return m_buttons.value(0); }

signals:
    void cancelled();

protected:
    void layoutPanel() override {}
    int escapeButtonIndex() const override { return 0; }
    void answer(int index) override;

private:
    std::unique_ptr<Ui::ProgressView> m_ui;
};
