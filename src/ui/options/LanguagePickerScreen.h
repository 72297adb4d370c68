#pragma once

#include "ui/kit/Screen.h"

class ListView;
class LanguageListModel;
class Session;

// The language picker: every catalogue language with its flag; the current one checked; targets
// the translation service cannot reach from the source, or reaches through another language,
// marked when it lists its pairs.
// Choosing a row makes it the source or the target language, saves the settings and goes back.
class LanguagePickerScreen : public Screen {
    Q_OBJECT
public:
    explicit LanguagePickerScreen(Session& session, QWidget* parent = nullptr);

    bool isSourceLanguage() const;
    void setIsSourceLanguage(bool isSourceLanguage);

    // The colour of the chosen language's name.
    QColor highlightColor() const;

    ListView* listView() const { return m_list; }

    // Scrolls so that the row of the language being edited stands in the middle.
    void scrollSelectedRowIntoView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(int row);

    Session& m_session;
    LanguageListModel* m_model;
    ListView* m_list;
};
