#include "ui/options/SettingsScreen.h"

#include "session/Session.h"

#include "platform/BuildSettings.h"
#include "ui/ScreenSupport.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/options/AboutScreen.h"
#include "ui/options/HelpScreen.h"
#include "ui/options/LanguagePickerScreen.h"

#include <QDesktopServices>
#include <QUrl>

SettingsScreen::SettingsScreen(Session& session, QWidget* parent)
    : TableScreen(TableView::Style::Grouped, parent), m_session(session) {
    tableView()->setObjectName("settingsTable");
    m_languagePickerScreen = new LanguagePickerScreen(m_session, this);
    m_languagePickerScreen->setOwner(this);
    m_languagePickerScreen->hide();
    setTitle(QStringLiteral("Options"));
    auto* done =
        new BarButtonItem(Pictures::pixmap(QStringLiteral("check")), BarButtonItem::Style::Done);
    done->setObjectName("doneButton");
    done->setAccessibleName(tr("Done"));
    connect(done, &QAbstractButton::clicked, this, [this] { doneButtonPressed(); });
    setRightBarButtonItem(done);
    connect(&m_session.settings(), &Settings::languagePairChanged, this,
            &SettingsScreen::showLanguagePair);
    tableView()->reloadData();
}

SettingsScreen::~SettingsScreen() {
    // The picker may still sit on a stack that outlives this screen.
    if (m_languagePickerScreen && m_languagePickerScreen->parent() != this)
        m_languagePickerScreen->setOwner(nullptr);
}

void SettingsScreen::doneButtonPressed() {
    if (NavigationController* stack = navigationController())
        stack->popScreenAnimated(true);
}

QUrl SettingsScreen::feedbackUrl() {
    const QByteArray subject = QUrl::toPercentEncoding(QStringLiteral("Tralucent"));
    return QUrl(QStringLiteral("mailto:%1?Subject=%2")
                    .arg(BuildSettings::supportAddress(), QString::fromLatin1(subject)));
}

void SettingsScreen::showFeedbackMailComposer() {
    QDesktopServices::openUrl(feedbackUrl());
}

void SettingsScreen::showLanguagePair() {
    tableView()->reloadData();
}

int SettingsScreen::numberOfSections(TableView*) {
    return 3;
}

int SettingsScreen::numberOfRows(TableView*, int section) {
    return section == 2 ? 3 : 1;
}

QString SettingsScreen::titleForHeader(TableView*, int section) {
    switch (section) {
    case 0:
        return QStringLiteral("Source language");
    case 1:
        return QStringLiteral("Target language");
    default:
        return QStringLiteral("Help & Tips");
    }
}

int SettingsScreen::heightForHeader(TableView*, int) {
    return 33;
}

TableViewCell* SettingsScreen::cellForRow(TableView* table, IndexPath indexPath) {
    const QString identifier = QString::asprintf("%d/%d", indexPath.section, indexPath.row);
    TableViewCell* cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(identifier);
    Settings& settings = m_session.settings();
    cell->accessory = TableViewCell::Accessory::DisclosureIndicator;
    cell->image = QPixmap();
    if (indexPath.section < 2) {
        const QString languageId =
            indexPath.section == 0 ? settings.sourceLanguageId() : settings.targetLanguageId();
        cell->text = settings.languageDisplayNameFromId(languageId);
        cell->image = ScreenSupport::flagForLanguageId(languageId);
    } else {
        static const char* const titles[] = {"About", "Troubleshoot", "Feedback & Support"};
        cell->text = QString::fromLatin1(titles[std::clamp(indexPath.row, 0, 2)]);
    }
    return cell;
}

void SettingsScreen::didSelectRow(TableView* table, IndexPath indexPath) {
    table->deselectRow(indexPath, false);
    NavigationController* stack = navigationController();
    if (indexPath.section < 2) {
        if (!m_languagePickerScreen || !stack)
            return;
        m_languagePickerScreen->setIsSourceLanguage(indexPath.section == 0);
        m_languagePickerScreen->tableView()->reloadData();
        m_languagePickerScreen->resize(size());
        m_languagePickerScreen->scrollSelectedRowIntoViewAnimated(false);
        stack->pushScreen(m_languagePickerScreen, true);
        return;
    }
    switch (indexPath.row) {
    case 0:
        if (stack)
            stack->pushScreen(new AboutScreen(), true);
        break;
    case 1:
        if (stack)
            stack->pushScreen(new HelpScreen(), true);
        break;
    default:
        showFeedbackMailComposer();
        break;
    }
}
