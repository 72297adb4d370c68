/*
 * Lists the available languages and stores the chosen one as the source or the target language. A
 * single flag, m_isSourceLanguage, decides which setting is read for the checkmark and which is
 * written on a tap, so it must be set before the table is loaded or scrolled. Rows follow the
 * order of the available language ids, and a tap saves the choice and leaves the screen.
 */
#include "screens/LanguageViewController.h"

#include "model/Settings.h"
#include "screens/ScreenSupport.h"
#include "widgets/NavigationController.h"

LanguageViewController::LanguageViewController(QWidget* parent)
    : TableViewController(TableView::Style::Plain, parent) {
    tableView()->setObjectName("languageTable");
}

QColor LanguageViewController::highlightColor() const {
    return QColor::fromRgbF(0.196f, 0.31f, 0.522f, 1.0f);
}

// The checkmark, the highlight and the scrolling all ask here, so they agree on which setting is
// being edited.
QString LanguageViewController::editedLanguageId() const {
    const Settings& settings = Settings::theSettings();
    return m_isSourceLanguage ? settings.sourceLanguageId() : settings.targetLanguageId();
}

void LanguageViewController::scrollSelectedRowIntoViewAnimated(bool animated) {
    const int row = Settings::theSettings().languageIndexFromId(editedLanguageId());
    tableView()->scrollToRow({0, row}, TableView::ScrollPosition::Middle, animated);
}

// Set at each appearance rather than once, because the same screen is shown for either language.
void LanguageViewController::viewWillAppear(bool animated) {
    setTitle(m_isSourceLanguage ? QStringLiteral("Source language")
                                : QStringLiteral("Target language"));
    TableViewController::viewWillAppear(animated);
}

int LanguageViewController::numberOfSections(TableView*) {
    return 1;
}

int LanguageViewController::numberOfRows(TableView*, int) {
    return int(Settings::theSettings().getAvailableLanguageIds().size());
}

TableViewCell* LanguageViewController::cellForRow(TableView* table, IndexPath indexPath) {
    // The row number is the identifier, so a reused cell comes back to the row it was made for.
    const QString identifier = QString::asprintf("%d", indexPath.row);
    TableViewCell* cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(identifier);
    Settings& settings = Settings::theSettings();
    // value() gives an empty id for a row outside the list instead of failing.
    const QString languageId = settings.getAvailableLanguageIds().value(indexPath.row);
    cell->text = settings.languageDisplayNameFromId(languageId);
    cell->image = ScreenSupport::flagForLanguageId(languageId);
    if (languageId == editedLanguageId()) {
        cell->accessory = TableViewCell::Accessory::Checkmark;
        cell->textColor = highlightColor();
    } else {
        // A reused cell keeps its earlier look, so the mark and colour must be taken back when
        // another language has been chosen.
        cell->accessory = TableViewCell::Accessory::None;
        cell->textColor = Qt::black;
    }
    return cell;
}

void LanguageViewController::didSelectRow(TableView*, IndexPath indexPath) {
    Settings& settings = Settings::theSettings();
    const QString languageId = settings.getAvailableLanguageIds().value(indexPath.row);
    if (m_isSourceLanguage)
        settings.setSourceLanguageId(languageId);
    else
        settings.setTargetLanguageId(languageId);
    // The new id is already in the settings here, so observers that reload, such as the options
    // screen, read the new choice. Leaving comes last, after saving.
    settings.notifyObserversAboutChanges();
    settings.persist();
    if (NavigationController* stack = navigationController())
        stack->popViewControllerAnimated(true);
}
