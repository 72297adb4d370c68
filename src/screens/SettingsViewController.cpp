/*
 * Shows the options table: the two languages in sections 0 and 1, and the help entries in section
 * 2. A tap on a language sets up one shared picker and pushes it; the picker changes the settings,
 * whose notification comes back to settingsHaveChanged and reloads this table. The screen observes
 * the settings from its constructor to its destructor. The section numbers are shared by the row
 * counts, headers, cells and taps, so they must be changed together.
 */
#include "screens/SettingsViewController.h"

#include "platform/BuildSettings.h"
#include "screens/AboutViewController.h"
#include "screens/HelpViewController.h"
#include "screens/LanguageViewController.h"
#include "screens/ScreenSupport.h"
#include "widgets/BarButtonItem.h"
#include "widgets/NavigationController.h"
#include "widgets/Pictures.h"

#include <QDesktopServices>
#include <QUrl>

SettingsViewController::SettingsViewController(QWidget* parent)
    : TableViewController(TableView::Style::Grouped, parent) {
    tableView()->setObjectName("settingsTable");
    // One picker serves both languages. It starts as a hidden child of this screen and is shown
    // only when pushed on the stack.
    m_languageViewController = new LanguageViewController(this);
    m_languageViewController->setOwner(this);
    m_languageViewController->hide();
    setTitle(QStringLiteral("Options"));
    auto* done =
        new BarButtonItem(Pictures::pixmap(QStringLiteral("check")), BarButtonItem::Style::Done);
    done->setObjectName("doneButton");
    done->setAccessibleName(tr("Done"));
    connect(done, &QAbstractButton::clicked, this, [this] { doneButtonPressed(); });
    setRightBarButtonItem(done);
    Settings::theSettings().addObserver(this);
    tableView()->reloadData();
}

SettingsViewController::~SettingsViewController() {
    // Must match the addObserver in the constructor, or the settings would go on notifying a
    // destroyed screen.
    Settings::theSettings().removeObserver(this);
    // The picker may still sit on a stack that outlives this screen.
    if (m_languageViewController && m_languageViewController->parent() != this)
        m_languageViewController->setOwner(nullptr);
}

void SettingsViewController::doneButtonPressed() {
    if (NavigationController* stack = navigationController())
        stack->popViewControllerAnimated(true);
}

QUrl SettingsViewController::feedbackUrl() {
    const QByteArray subject = QUrl::toPercentEncoding(QStringLiteral("Tralucent"));
    // The two-argument arg() fills both places in one pass, so a percent sign from the encoded
    // subject cannot be taken for a place marker.
    return QUrl(QStringLiteral("mailto:%1?Subject=%2")
                    .arg(BuildSettings::supportAddress(), QString::fromLatin1(subject)));
}

void SettingsViewController::showFeedbackMailComposer() {
    QDesktopServices::openUrl(feedbackUrl());
}

// Reloading is enough, since cellForRow reads the language ids from the settings each time.
void SettingsViewController::settingsHaveChanged() {
    tableView()->reloadData();
}

int SettingsViewController::numberOfSections(TableView*) {
    return 3;
}

int SettingsViewController::numberOfRows(TableView*, int section) {
    return section == 2 ? 3 : 1;
}

QString SettingsViewController::titleForHeader(TableView*, int section) {
    switch (section) {
    case 0:
        return QStringLiteral("Source language");
    case 1:
        return QStringLiteral("Target language");
    default:
        return QStringLiteral("Help & Tips");
    }
}

int SettingsViewController::heightForHeader(TableView*, int) {
    return 33;
}

TableViewCell* SettingsViewController::cellForRow(TableView* table, IndexPath indexPath) {
    // Section and row together make the identifier, such as "0/0" for the source language and
    // "2/1" for the second help entry, so a cell is reused only for its own place.
    const QString identifier = QString::asprintf("%d/%d", indexPath.section, indexPath.row);
    TableViewCell* cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(identifier);
    Settings& settings = Settings::theSettings();
    cell->accessory = TableViewCell::Accessory::DisclosureIndicator;
    cell->image = QPixmap();
    if (indexPath.section < 2) {
        const QString languageId =
            indexPath.section == 0 ? settings.sourceLanguageId() : settings.targetLanguageId();
        cell->text = settings.languageDisplayNameFromId(languageId);
        cell->image = ScreenSupport::flagForLanguageId(languageId);
    } else {
        static const char* const titles[] = {"About", "Troubleshoot", "Feedback & Support"};
        // The clamp keeps the index within the three titles whatever row is asked for.
        cell->text = QString::fromLatin1(titles[std::clamp(indexPath.row, 0, 2)]);
    }
    return cell;
}

// The row is deselected at once, so it is not still highlighted when the user comes back.
void SettingsViewController::didSelectRow(TableView* table, IndexPath indexPath) {
    table->deselectRow(indexPath, false);
    NavigationController* stack = navigationController();
    if (indexPath.section < 2) {
        // Nothing can be shown if the picker is gone or this screen is on no stack.
        if (!m_languageViewController || !stack)
            return;
        // The order matters: the flag decides which language the reload marks and which row the
        // scrolling looks for. The size comes before the scrolling, because the middle of the
        // table depends on its height.
        m_languageViewController->setIsSourceLanguage(indexPath.section == 0);
        m_languageViewController->tableView()->reloadData();
        m_languageViewController->resize(size());
        m_languageViewController->scrollSelectedRowIntoViewAnimated(false);
        stack->pushViewController(m_languageViewController, true);
        return;
    }
    switch (indexPath.row) {
    case 0:
        // Made anew for each tap, and only when there is a stack to take it.
        if (stack)
            stack->pushViewController(new AboutViewController(), true);
        break;
    case 1:
        if (stack)
            stack->pushViewController(new HelpViewController(), true);
        break;
    // The feedback row opens the system's mail program, so it works without a stack.
    default:
        showFeedbackMailComposer();
        break;
    }
}
