/*
 * Shows the language list and writes the chosen row back to the settings. One screen serves both
 * source and target: the mode lives in the model, and this class only adds the matching title. The
 * caller sets the mode first, then scrolls, since the row to centre depends on it.
 */
#include "ui/options/LanguagePickerScreen.h"

#include "session/Session.h"

#include "model/Settings.h"
#include "translation/ServicePairs.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/RowDelegate.h"
#include "ui/options/LanguageListModel.h"

LanguagePickerScreen::LanguagePickerScreen(Session& session, QWidget* parent)
    : Screen(parent), m_session(session) {
    m_list = new ListView(ListView::Style::Plain, this);
    // The model goes with its view, after it.
    m_model = new LanguageListModel(m_session.settings(), m_list);
    m_list->setObjectName("languageTable");
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setModel(m_model);
    m_model->setServicePairs(&m_session.servicePairs());
    connect(m_list, &ListView::rowActivated, this,
            [this](const QModelIndex& index) { choose(index.row()); });
    // Passes the model's own starting mode back through the setter, which gives the screen its
    // first title.
    setIsSourceLanguage(isSourceLanguage());
}

bool LanguagePickerScreen::isSourceLanguage() const {
    return m_model->isSourceLanguage();
}

void LanguagePickerScreen::setIsSourceLanguage(bool isSourceLanguage) {
    m_model->setIsSourceLanguage(isSourceLanguage);
    setTitle(isSourceLanguage ? QStringLiteral("Source language")
                              : QStringLiteral("Target language"));
}

QColor LanguagePickerScreen::highlightColor() const {
    return LanguageListModel::highlightColor();
}

// The catalogue index serves directly as the row number, because the model lists the languages in
// catalogue order.
void LanguagePickerScreen::scrollSelectedRowIntoView() {
    m_list->centerOnRow(m_session.settings().languageIndexFromId(m_model->editedLanguageId()));
}

void LanguagePickerScreen::showEvent(QShowEvent* event) {
    // The first opening asks the service for its pairs; the rows follow when they come.
    m_session.servicePairs().fetch();
    Screen::showEvent(event);
}

void LanguagePickerScreen::resizeEvent(QResizeEvent*) {
    m_list->setGeometry(rect());
}

// The id is stored before the change is announced, so that listeners read the new pair, and the
// screen goes back last. Without a navigation stack the choice is still stored and saved.
void LanguagePickerScreen::choose(int row) {
    Settings& settings = m_session.settings();
    const QString languageId = m_model->languageIdAt(row);
    if (isSourceLanguage())
        settings.setSourceLanguageId(languageId);
    else
        settings.setTargetLanguageId(languageId);
    settings.announceLanguagePairChange();
    settings.persist();
    if (NavigationController* stack = navigationController())
        stack->popScreenAnimated(true);
}
