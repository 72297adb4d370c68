#pragma once

#include "ui/kit/TableView.h"

// The language picker: every catalogue language with its flag; the current one checked.
class Session;
class LanguagePickerScreen : public TableScreen {
    Q_OBJECT
public:
    explicit LanguagePickerScreen(Session& session, QWidget* parent = nullptr);

    bool isSourceLanguage() const { return m_isSourceLanguage; }
    void setIsSourceLanguage(bool isSourceLanguage) { m_isSourceLanguage = isSourceLanguage; }

    // The colour of the chosen language's name.
    QColor highlightColor() const;

    // Scrolls so that the row of the language being edited stands in the middle.
    void scrollSelectedRowIntoViewAnimated(bool animated);

    void viewWillAppear(bool animated) override;

    int numberOfSections(TableView* tableView) override;
    int numberOfRows(TableView* tableView, int section) override;
    TableViewCell* cellForRow(TableView* tableView, IndexPath indexPath) override;
    void didSelectRow(TableView* tableView, IndexPath indexPath) override;

private:
    Session& m_session;
    QString editedLanguageId() const;

    bool m_isSourceLanguage = false;
};
