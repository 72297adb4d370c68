#pragma once

#include "model/Settings.h"
#include "ui/kit/TableView.h"

#include <QPointer>

#include "ui/options/LanguagePickerScreen.h"

// "Options": the source and target languages and the help section.
class Session;
class SettingsScreen : public TableScreen {
    Q_OBJECT
public:
    explicit SettingsScreen(Session& session, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The picker, the same one for the source and the target language.
    LanguagePickerScreen* languagePickerScreen() const { return m_languagePickerScreen; }

    void doneButtonPressed();
    // No mail composer on the desktop: a "mailto:" address goes to the system.
    void showFeedbackMailComposer();

    // The address the feedback e-mail opens.
    static QUrl feedbackUrl();

    // Shows the settings' language pair.
    void showLanguagePair();

    int numberOfSections(TableView* tableView) override;
    int numberOfRows(TableView* tableView, int section) override;
    QString titleForHeader(TableView* tableView, int section) override;
    int heightForHeader(TableView* tableView, int section) override;
    TableViewCell* cellForRow(TableView* tableView, IndexPath indexPath) override;
    void didSelectRow(TableView* tableView, IndexPath indexPath) override;

private:
    Session& m_session;
    QPointer<LanguagePickerScreen> m_languagePickerScreen;
};
