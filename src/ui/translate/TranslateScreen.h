#pragma once

#include "model/Settings.h"
#include "translation/TranslationClient.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/ActivityIndicatorView.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/TextView.h"
#include "ui/translate/LanguageLabel.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

class Session;
class Image;
class ManualView;
class QLabel;
class QPushButton;
class ResultTextView;
class TranslateJob;
namespace Ui {
class ManualView;
}

// The translate screen: the language bar, the input box and the result box. Translates the
// input through a TranslationClient, shows progress after 0.3 s, offers to keep a failed text
// for later, and saves results to the archive.
class TranslateScreen : public Screen {
    Q_OBJECT
public:
    // State of the last translation.
    enum Status : std::int32_t { Idle = 0, Translating = 1, Failed = 2 };

    // Loads the layout "ManualView".
    explicit TranslateScreen(Session& session, QWidget* parent = nullptr);
    ~TranslateScreen() override;

    ManualView* view() const { return m_view; }
    TextView* inputTextView() const;
    ResultTextView* resultTextView() const;
    QPushButton* clearButton() const;
    QPushButton* swapButton() const;
    QPushButton* settingsButton() const;
    QPushButton* copyButton() const;
    QLabel* sourceLabel() const;
    QLabel* targetLabel() const;
    QLabel* sourceImageView() const;
    QLabel* targetImageView() const;
    LanguageLabel* sourceLargeLabel() const;
    LanguageLabel* targetLargeLabel() const;

    const std::shared_ptr<Image>& inputImage() const { return m_inputImage; }
    void setInputImage(std::shared_ptr<Image> image) { m_inputImage = std::move(image); }
    std::int32_t status() const { return m_status; }
    bool editorActive() const { return m_editorActive; }
    ActivityIndicatorView* spinnerView() const { return m_spinnerView; }
    // The client of the current language pair, made at the first translation; none after a
    // change of the pair.
    TranslationClient* translationClient() const { return m_translationClient; }

    void updateButtons();
    void beginTranslationOfText(const QString& text);
    // Text read from a photo (and the photo's cut-out, possibly none): it replaces the input and
    // is translated.
    void translateHandedOverText(const QString& text, std::shared_ptr<Image> image);
    void saveButtonPressed();
    void saveToHistory();
    // Puts the translation on the clipboard.
    void copyTranslation();
    // The archive holds what would be saved now: saving again would store it twice.
    bool isSaved() const;
    void clearButtonPressed();
    void swapButtonPressed();
    void settingsButtonPressed();
    void resultTextViewTapped();
    // The translate tab is being left: back to this screen.
    void beforeMasterTabSwitch();

    void showProgress();
    void delayedShowProgress();
    void hideProgress();

    void textHasBeenTranslated(const std::optional<QString>& text);
    void translationErrorOccurred();
    // The input box: editing began, Return ends the text, the person changed it.
    void inputEditingStarted();
    void inputReturnPressed();
    void inputEdited();
    // Shows the settings' language pair in the language bar, and translates again for it.
    void showLanguagePair();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Session& m_session;
    void showLanguage(const QString& languageId, QLabel* label, LanguageLabel* largeLabel,
                      QLabel* imageView);
    void cancelTranslation();
    // Stops the translation that runs and lets the client go: a new pair needs a new one.
    void dropTranslationClient();
    // What a save stores now: the texts, the pair, the picture and whether it is translated.
    struct SavedContent {
        QString input;
        QString result;
        QString source;
        QString target;
        bool translated = false;
        const Image* picture = nullptr; // by identity: with or without a picture is two jobs
        bool operator==(const SavedContent&) const = default;
    };
    SavedContent contentToSave() const;
    LanguagePair savedLanguages(bool translated) const;

    QPointer<TranslationClient> m_translationClient;
    // The spinner shows only for a translation that takes a while.
    QTimer m_progressDelay;
    // The buttons follow the text once the keystroke has reached it.
    QTimer m_buttonsUpdate;
    bool m_editorActive = false;
    std::unique_ptr<Ui::ManualView> m_ui;
    ManualView* m_view;
    std::shared_ptr<Image> m_inputImage;
    std::int32_t m_status = Idle;
    QPointer<ActivityIndicatorView> m_spinnerView;
    // The pair the shown result was translated with; the settings may have changed since.
    QString m_resultSourceLanguageId;
    QString m_resultTargetLanguageId;
    // The last save, as long as its job is in the archive.
    SavedContent m_savedContent;
    std::weak_ptr<TranslateJob> m_savedJob;
    bool m_followsArchive = false;
};
