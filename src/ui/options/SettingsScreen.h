#pragma once

#include "ui/kit/Screen.h"
#include "ui/options/LanguagePickerScreen.h"

#include <QPointer>

class ListView;
class Session;
class SettingsModel;

// "Options": the source and target languages and the help section.
class SettingsScreen : public Screen {
    Q_OBJECT
public:
    explicit SettingsScreen(Session& session, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The picker, the same one for the source and the target language.
    LanguagePickerScreen* languagePickerScreen() const { return m_languagePickerScreen; }
    ListView* listView() const { return m_list; }

    void doneButtonPressed();
    // No mail composer on the desktop: a "mailto:" address goes to the system.
    void showFeedbackMailComposer();

    // The address the feedback e-mail opens.
    static QUrl feedbackUrl();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(int row);

    Session& m_session;
    SettingsModel* m_model;
    ListView* m_list;
    QPointer<LanguagePickerScreen> m_languagePickerScreen;
};
