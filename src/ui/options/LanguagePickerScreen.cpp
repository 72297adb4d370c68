#include "ui/options/LanguagePickerScreen.h"

#include "session/Session.h"

#include "model/Settings.h"
#include "ui/ScreenSupport.h"
#include "ui/kit/NavigationController.h"

LanguagePickerScreen::LanguagePickerScreen(Session& session, QWidget* parent)
    : TableScreen(TableView::Style::Plain, parent), m_session(session) {
    tableView()->setObjectName("languageTable");
}

QColor LanguagePickerScreen::highlightColor() const {
    return QColor::fromRgbF(0.196f, 0.31f, 0.522f, 1.0f);
}

QString LanguagePickerScreen::editedLanguageId() const {
    const Settings& settings = m_session.settings();
    return m_isSourceLanguage ? settings.sourceLanguageId() : settings.targetLanguageId();
}

void LanguagePickerScreen::scrollSelectedRowIntoViewAnimated(bool animated) {
    const int row = m_session.settings().languageIndexFromId(editedLanguageId());
    tableView()->scrollToRow({0, row}, TableView::ScrollPosition::Middle, animated);
}

void LanguagePickerScreen::viewWillAppear(bool animated) {
    setTitle(m_isSourceLanguage ? QStringLiteral("Source language")
                                : QStringLiteral("Target language"));
    TableScreen::viewWillAppear(animated);
}

int LanguagePickerScreen::numberOfSections(TableView*) {
    return 1;
}

int LanguagePickerScreen::numberOfRows(TableView*, int) {
    return int(m_session.settings().getAvailableLanguageIds().size());
}

TableViewCell* LanguagePickerScreen::cellForRow(TableView* table, IndexPath indexPath) {
    const QString identifier = QString::asprintf("%d", indexPath.row);
    TableViewCell* cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(identifier);
    Settings& settings = m_session.settings();
    const QString languageId = settings.getAvailableLanguageIds().value(indexPath.row);
    cell->text = settings.languageDisplayNameFromId(languageId);
    cell->image = ScreenSupport::flagForLanguageId(languageId);
    if (languageId == editedLanguageId()) {
        cell->accessory = TableViewCell::Accessory::Checkmark;
        cell->textColor = highlightColor();
    } else {
        cell->accessory = TableViewCell::Accessory::None;
        cell->textColor = Qt::black;
    }
    return cell;
}

void LanguagePickerScreen::didSelectRow(TableView*, IndexPath indexPath) {
    Settings& settings = m_session.settings();
    const QString languageId = settings.getAvailableLanguageIds().value(indexPath.row);
    if (m_isSourceLanguage)
        settings.setSourceLanguageId(languageId);
    else
        settings.setTargetLanguageId(languageId);
    settings.announceLanguagePairChange();
    settings.persist();
    if (NavigationController* stack = navigationController())
        stack->popScreenAnimated(true);
}
