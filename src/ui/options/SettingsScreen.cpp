/*
 * Shows the options list and sends each chosen row to its place: the language picker, a page
 * pushed on the navigation stack, or the system's mail program. The picker is built once and used
 * for both languages, while the other pages are made new for each visit. The picker can move to
 * another parent while it is shown, so the destructor has to tell which case it is in.
 */
#include "ui/options/SettingsScreen.h"

#include "session/Session.h"

#include "platform/BuildSettings.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/RowDelegate.h"
#include "ui/options/AboutScreen.h"
#include "ui/options/HelpScreen.h"
#include "ui/options/LanguagePickerScreen.h"
#include "ui/options/SettingsModel.h"

#include <QDesktopServices>
#include <QUrl>

SettingsScreen::SettingsScreen(Session& session, QWidget* parent)
    : Screen(parent), m_session(session) {
    m_list = new ListView(ListView::Style::Grouped, this);
    // The model goes with its view, after it.
    m_model = new SettingsModel(m_session.settings(), m_list);
    m_list->setObjectName("settingsTable");
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setModel(m_model);
    connect(m_list, &ListView::rowActivated, this,
            [this](const QModelIndex& index) { choose(index.row()); });
    m_languagePickerScreen = new LanguagePickerScreen(m_session, this);
    m_languagePickerScreen->setOwner(this);
    // It is a child of this screen until it is pushed, and would otherwise show together with it.
    m_languagePickerScreen->hide();
    setTitle(QStringLiteral("Options"));
    auto* done =
        new BarButtonItem(Pictures::pixmap(QStringLiteral("check")), BarButtonItem::Style::Done);
    done->setObjectName("doneButton");
    done->setAccessibleName(tr("Done"));
    connect(done, &QAbstractButton::clicked, this, [this] { doneButtonPressed(); });
    setRightBarButtonItem(done);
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
    // Both values go in with one arg() call, so percent signs from the encoded subject are not
    // taken for place markers.
    return QUrl(QStringLiteral("mailto:%1?Subject=%2")
                    .arg(BuildSettings::supportAddress(), QString::fromLatin1(subject)));
}

void SettingsScreen::showFeedbackMailComposer() {
    QDesktopServices::openUrl(feedbackUrl());
}

void SettingsScreen::resizeEvent(QResizeEvent*) {
    m_list->setGeometry(rect());
}

// Header rows fall through to the default and do nothing. Feedback is the one row that works
// without a navigation stack.
void SettingsScreen::choose(int row) {
    NavigationController* stack = navigationController();
    switch (row) {
    case SettingsModel::SourceLanguage:
    case SettingsModel::TargetLanguage:
        if (!m_languagePickerScreen || !stack)
            return;
        // The order matters: the mode decides which language's row is sought, and the size must be
        // set before scrolling, since centring a row depends on the list's height. Only then is
        // the picker pushed.
        m_languagePickerScreen->setIsSourceLanguage(row == SettingsModel::SourceLanguage);
        m_languagePickerScreen->resize(size());
        m_languagePickerScreen->scrollSelectedRowIntoView();
        stack->pushScreen(m_languagePickerScreen, true);
        break;
    case SettingsModel::About:
        if (stack)
            stack->pushScreen(new AboutScreen(), true);
        break;
    case SettingsModel::Troubleshoot:
        if (stack)
            stack->pushScreen(new HelpScreen(), true);
        break;
    case SettingsModel::Feedback:
        showFeedbackMailComposer();
        break;
    default:
        break;
    }
}
