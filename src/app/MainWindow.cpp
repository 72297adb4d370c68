/*
 * Builds a fixed-size window of four navigation stacks under one tab bar and routes signals
 * between them. A tab tap passes through shouldSelectTab, which may create the archive screen,
 * restart a photo tab or notify the screen being left, before the tab changes. Text recognized on
 * a photo tab reaches the translate screen through a short timer after the switch. Session signals
 * about failed saves, unreadable files and the rate reminder bring up alerts. Selecting a screen
 * directly on the tab bar controller skips the rules for taps.
 */
#include "app/MainWindow.h"

#include "model/Archive.h"
#include "model/RateReminder.h"
#include "model/Settings.h"
#include "session/Session.h"
#include "ui/archive/ArchiveScreen.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/TextView.h"
#include "ui/translate/TranslateScreen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

MainWindow::MainWindow(Session& session, Factories factories)
    : m_session(session), m_factories(std::move(factories)) {
    // An empty factory gets its default here, so a caller may replace just one of the two.
    if (!m_factories.makeCaptureScreen)
        m_factories.makeCaptureScreen = [](Session& session) { return new CaptureScreen(session); };
    if (!m_factories.makeArchiveScreen)
        m_factories.makeArchiveScreen = [](Session& session) { return new ArchiveScreen(session); };

    setObjectName("window");
    setWindowTitle(QStringLiteral("Tralucent"));
    // The icon is read after the first frame: it is not part of it.
    QTimer::singleShot(0, Qt::PreciseTimer, this,
                       [this] { setWindowIcon(Pictures::icon(QStringLiteral("tralucent"))); });
    setFixedSize(windowWidth, windowHeight);

    m_tabBarController = new TabBarController(this);
    m_tabBarController->setObjectName("tabBarController");
    connect(m_tabBarController, &TabBarController::tabTapped, this, &MainWindow::tabTapped);
    m_manualNavigation = new NavigationController();
    m_cameraNavigation = new NavigationController();
    m_albumsNavigation = new NavigationController();
    m_historyNavigation = new NavigationController();
    m_manualNavigation->setObjectName("manualNavigationController");
    m_cameraNavigation->setObjectName("cameraNavigationController");
    m_albumsNavigation->setObjectName("albumsNavigationController");
    m_historyNavigation->setObjectName("historyNavigationController");
    // The order of these calls is the order of the tabs. Screenshots.cpp taps them by index, 0 for
    // translate and 3 for the archive, so a new tab in between would shift what it reaches.
    m_tabBarController->addTab(m_manualNavigation, tr("Translate"),
                               Pictures::icon(QStringLiteral("tab-translate")));
    m_tabBarController->addTab(m_cameraNavigation, tr("Camera"),
                               Pictures::icon(QStringLiteral("tab-camera")));
    m_tabBarController->addTab(m_albumsNavigation, tr("Albums"),
                               Pictures::icon(QStringLiteral("tab-albums")));
    // This stack has no root screen yet: shouldSelectTab makes the archive screen at the first
    // tap.
    m_tabBarController->addTab(m_historyNavigation, tr("Archive"),
                               Pictures::icon(QStringLiteral("tab-archive")));

    // Both photo tabs use the same factory; setAlbumsMode below sets the second one apart.
    m_captureScreen = m_factories.makeCaptureScreen(m_session);
    m_albumsScreen = m_factories.makeCaptureScreen(m_session);
    m_captureScreen->setObjectName("captureScreen");
    m_albumsScreen->setObjectName("albumsScreen");
    m_cameraNavigation->setRootScreen(m_captureScreen);
    m_albumsNavigation->setRootScreen(m_albumsScreen);

    m_translateScreen = new TranslateScreen(m_session);
    m_translateScreen->setObjectName("translateScreen");
    m_manualNavigation->setRootScreen(m_translateScreen);

    // The lambda passes on which of the two screens started, because cancelCroppingControllers
    // ends the flow on the other one.
    for (CaptureScreen* screen : {m_captureScreen.data(), m_albumsScreen.data()}) {
        connect(screen, &CaptureScreen::photoFlowStarted, this,
                [this, screen] { cancelCroppingControllers(screen); });
        connect(screen, &CaptureScreen::pickerCancelled, this,
                &MainWindow::restoreLastSelectedScreen);
        connect(screen, &CaptureScreen::translationRequested, this, &MainWindow::beginTranslation);
    }
    m_albumsScreen->setAlbumsMode(true);

    m_tabBarController->setGeometry(rect());

    connect(&m_session.reminder(), &RateReminder::alertDue, this,
            &MainWindow::showRateReminderAlert);
    connect(&m_session.reminder(), &RateReminder::ratingRequested, this,
            [](const QUrl& storePage) { QDesktopServices::openUrl(storePage); });
    connect(&m_session, &Session::archiveSaveFailed, this, &MainWindow::showSaveFailureAlert);
    // Queued: the archive is read in the middle of whatever first needs it.
    connect(&m_session, &Session::unreadableFileFound, this, &MainWindow::showUnreadableFilesAlert,
            Qt::QueuedConnection);
}

MainWindow::~MainWindow() = default;

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes again each time a hidden window is shown, so the flag keeps the start
    // from being counted twice.
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    QTimer::singleShot(100, Qt::PreciseTimer, this, &MainWindow::showRateReminder);
    // Picks up files found before the constructor connected to the session's signal.
    showUnreadableFilesAlert();
}

void MainWindow::showUnreadableFilesAlert() {
    const QList<UnreadableFile> files = m_session.takeUnreadableFiles();
    // Both the first show and the queued signal lead here, so there may be nothing left to tell.
    if (files.isEmpty())
        return;
    QStringList paragraphs;
    for (const UnreadableFile& file : files) {
        const QFileInfo info(file.path);
        const QString folder = QDir::toNativeSeparators(info.absolutePath());
        // keptAs is dereferenced only when it holds a name. The several-argument arg() fills all
        // places in one pass, so a file name that contains "%2" is not filled in again.
        paragraphs << (file.keptAs ? tr("The file %1 could not be read (%2). It was kept as %3 in "
                                        "the folder %4.")
                                         .arg(info.fileName(), file.reason, *file.keptAs, folder)
                                   : tr("The file %1 in the folder %2 could not be read (%3), "
                                        "nor moved aside.")
                                         .arg(info.fileName(), folder, file.reason));
    }
    auto* alert = new AlertView(files.size() == 1 ? tr("Unreadable File") : tr("Unreadable Files"),
                                paragraphs.join(QStringLiteral("\n\n")), tr("OK"), {});
    alert->setObjectName("unreadableFilesAlert");
    alert->showInWindow(this);
}

void MainWindow::showRateReminder() {
    m_session.reminder().updateStatsAndShowReminderIfNeeded();
}

void MainWindow::showRateReminderAlert() {
    const RateReminder::Alert& texts = RateReminder::alert();
    auto* alert =
        new AlertView(texts.title, texts.message, texts.cancelButtonTitle, texts.otherButtonTitles);
    alert->setObjectName("rateReminderAlert");
    connect(alert, &AlertView::buttonClicked, &m_session.reminder(), &RateReminder::answerAlert);
    alert->showInWindow(this);
}

void MainWindow::showSaveFailureAlert(const QString& folder, const QString& reason) {
    // The pointer is a QPointer: it turns null when the alert is destroyed, and a later failure
    // can then show a new one.
    if (m_saveFailureAlert)
        return;
    auto* alert = new AlertView(
        tr("Not Saved"),
        tr("The archive could not be saved in the folder %1 (%2). Your translations stay here "
           "until Tralucent is closed.")
            .arg(QDir::toNativeSeparators(folder), reason),
        tr("OK"), {});
    alert->setObjectName("saveFailureAlert");
    m_saveFailureAlert = alert;
    alert->showInWindow(this);
}

void MainWindow::showReadOnlyAlert(const QString& folder, const QString& reason) {
    auto* alert = new AlertView(
        tr("Read Only"),
        tr("The folder %1 cannot be written (%2). You can translate, but translations cannot be "
           "saved to the Archive.")
            .arg(QDir::toNativeSeparators(folder), reason),
        tr("OK"), {});
    alert->setObjectName("readOnlyAlert");
    alert->showInWindow(this);
}

void MainWindow::tabTapped(NavigationController* tab) {
    if (shouldSelectTab(tab))
        m_tabBarController->setSelectedScreen(tab);
}

// Returns whether the tapped tab is to be selected, and does the work that goes with the tap
// first. It reads the tab still selected, so it must run before the switch.
bool MainWindow::shouldSelectTab(NavigationController* tapped) {
    NavigationController* selected = m_tabBarController->selectedScreen();

    // Done before the tab is selected, so the stack has a root screen when it shows. The pointer
    // is null until then, and archiveScreen() returns null.
    if (tapped == m_historyNavigation && !m_archiveScreen) {
        ArchiveScreen* history = m_factories.makeArchiveScreen(m_session);
        history->setObjectName("archiveScreen");
        m_archiveScreen = history;
        m_historyNavigation->setRootScreen(history);
    }

    // A second tap on the photo tab already selected. With the root screen on top it starts that
    // screen's tasks again; with a crop or correction screen above it the tap is refused, so the
    // work under way stays.
    if ((tapped == m_cameraNavigation && selected == m_cameraNavigation) ||
        (tapped == m_albumsNavigation && selected == m_albumsNavigation)) {
        CaptureScreen* root = tapped == m_cameraNavigation ? m_captureScreen : m_albumsScreen;
        if (selected->topScreen() == root) {
            root->setPopupCamera(true);
            root->performInitialTasks();
            return true;
        }
        return false;
    }

    // Coming from another tab only sets the flag; performInitialTasks is not called from here.
    if (tapped == m_cameraNavigation)
        m_captureScreen->setPopupCamera(true);
    if (tapped == m_albumsNavigation)
        m_albumsScreen->setPopupCamera(true);
    // The screen being left is told while it is still the selected one. A tap on its own tab does
    // not count as leaving.
    if (tapped != m_manualNavigation && selected == m_manualNavigation && m_translateScreen)
        m_translateScreen->beforeMasterTabSwitch();
    if (tapped != m_historyNavigation && selected == m_historyNavigation && m_archiveScreen)
        m_archiveScreen->beforeMasterTabSwitch();
    return true;
}

void MainWindow::beginTranslation(const QString& text, std::shared_ptr<Image> image) {
    // Read before the switch: afterwards the selected stack would be the translate tab, and the
    // photo stack to pop would be unknown.
    NavigationController* selected = m_tabBarController->selectedScreen();
    if (selected != m_manualNavigation) {
        m_tabBarController->setSelectedScreen(m_manualNavigation);
        if (selected == m_cameraNavigation || selected == m_albumsNavigation)
            selected->popToRootScreenAnimated(false);
    }
    // The translate tab takes the text once it shows.
    TranslateScreen* screen = m_translateScreen;
    // The text is copied into the lambda, since the caller's reference may be gone 0.1 s later.
    // With the screen as the timer's context, the call is dropped if the screen is destroyed
    // first.
    QTimer::singleShot(100, Qt::PreciseTimer, screen, [screen, text, image = std::move(image)] {
        screen->translateHandedOverText(text, image);
    });
}

// The stacks are crossed on purpose: a flow started on the camera tab pops the albums stack, and
// the other way round. The sender's own stack is left as it is.
void MainWindow::cancelCroppingControllers(CaptureScreen* sender) {
    if (sender == m_captureScreen)
        m_albumsNavigation->popToRootScreenAnimated(false);
    else if (sender == m_albumsScreen)
        m_cameraNavigation->popToRootScreenAnimated(false);
}

void MainWindow::restoreLastSelectedScreen() {
    if (m_tabBarController->selectedScreen() != m_manualNavigation)
        m_tabBarController->setSelectedScreen(m_manualNavigation);
}

void MainWindow::bringWindowToFront() {
    // Only the minimized bit is cleared, so any other state, such as maximized, is kept. show()
    // comes before raise() and activateWindow() so that a hidden window is visible by then.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
