/*
 * Builds the application's window with its four tabs and carries events between the screens, the
 * models and the alerts. loadMainInterface() must run before applicationDidFinishLaunching(),
 * which fills in the translation screen, sets the delegates and shows the window. Text and image
 * from another screen come in through beginTranslation(), which switches to the translation tab
 * and hands them over in a delayed call. The models report back through callbacks that capture
 * this object, so the destructor takes them away again.
 */
#include "app/TranslateAppDelegate.h"

#include "model/RateReminder.h"
#include "model/Settings.h"
#include "model/TranslateJobList.h"
#include "ocr/Tesseract.h"
#include "platform/RunLoop.h"
#include "screens/CameraViewController.h"
#include "screens/HistoryViewController.h"
#include "screens/MainViewController.h"
#include "widgets/NavigationController.h"
#include "widgets/Pictures.h"
#include "widgets/TextView.h"

#include <QDir>
#include <QTimer>

namespace {

constexpr const char* showRateReminderOperation = "showRateReminder:";
constexpr const char* beginTranslationWorkerOperation = "beginTranslationWorker:";

} // namespace

TranslateAppDelegate::TranslateAppDelegate(Factories factories)
    : m_factories(std::move(factories)) {
    // A factory left empty gets the real screen here, so the later calls need no check; a caller
    // can replace either one alone.
    if (!m_factories.makeCameraViewController)
        m_factories.makeCameraViewController = [] { return new CameraViewController(); };
    if (!m_factories.makeHistoryViewController)
        m_factories.makeHistoryViewController = [] { return new HistoryViewController(); };
}

TranslateAppDelegate::~TranslateAppDelegate() {
    // Both callbacks and the delayed calls hold a bare pointer to this object. They are withdrawn
    // before the window goes, so that none runs on a destroyed delegate.
    RateReminder::setAlertPresenter({});
    TranslateJobList::setSaveFailureReporter({});
    RunLoop::cancelAll(this);
    delete m_window;
}

void TranslateAppDelegate::loadMainInterface() {
    m_window = new QWidget();
    m_window->setObjectName("window");
    m_window->setWindowTitle(QStringLiteral("Tralucent"));
    // The icon is read after the first frame: it is not part of it.
    QTimer::singleShot(0, m_window, [window = m_window] {
        if (window)
            window->setWindowIcon(Pictures::icon(QStringLiteral("tralucent")));
    });
    m_window->setFixedSize(windowWidth, windowHeight);

    m_tabBarController = new TabBarController(m_window);
    m_tabBarController->setObjectName("tabBarController");
    m_tabBarController->setDelegate(this);
    m_manualNavigation = new NavigationController();
    m_cameraNavigation = new NavigationController();
    m_albumsNavigation = new NavigationController();
    m_historyNavigation = new NavigationController();
    m_manualNavigation->setObjectName("manualNavigationController");
    m_cameraNavigation->setObjectName("cameraNavigationController");
    m_albumsNavigation->setObjectName("albumsNavigationController");
    m_historyNavigation->setObjectName("historyNavigationController");
    m_tabBarController->addTab(m_manualNavigation, tr("Translate"),
                               Pictures::icon(QStringLiteral("tab-translate")));
    m_tabBarController->addTab(m_cameraNavigation, tr("Camera"),
                               Pictures::icon(QStringLiteral("tab-camera")));
    m_tabBarController->addTab(m_albumsNavigation, tr("Albums"),
                               Pictures::icon(QStringLiteral("tab-albums")));
    m_tabBarController->addTab(m_historyNavigation, tr("Archive"),
                               Pictures::icon(QStringLiteral("tab-archive")));

    // One factory call per tab: camera and albums are two separate instances of the same kind of
    // screen. Both exist from here on, while the translation screen follows in
    // applicationDidFinishLaunching() and the archive screen waits for the first tap on its tab.
    m_cameraViewController = m_factories.makeCameraViewController();
    m_albumsViewController = m_factories.makeCameraViewController();
    m_cameraViewController->setObjectName("cameraViewController");
    m_albumsViewController->setObjectName("albumsViewController");
    m_cameraNavigation->setRootViewController(m_cameraViewController);
    m_albumsNavigation->setRootViewController(m_albumsViewController);
}

void TranslateAppDelegate::applicationDidFinishLaunching() {
    m_mainViewController = new MainViewController();
    m_mainViewController->setObjectName("mainViewController");
    m_mainViewController->setDelegate(this);
    m_manualNavigation->setRootViewController(m_mainViewController);

    m_cameraViewController->setDelegate(this);
    m_albumsViewController->setDelegate(this);
    // This alone sets the albums screen apart from the camera screen, which came from the same
    // factory.
    m_albumsViewController->setAlbumsMode(true);

    m_tabBarController->setGeometry(m_window->rect());
    m_window->show();
    m_window->activateWindow();

    // The presenter is in place before the reminder check below is scheduled, so an alert raised
    // by that check has somewhere to go.
    RateReminder::setAlertPresenter(
        [this](const RateReminder::Alert&) { showRateReminderAlert(); });
    TranslateJobList::setSaveFailureReporter([this](const QString& folder, const QString& reason) {
        showSaveFailureAlert(folder, reason);
    });
    // The check is delayed, so it runs after this method has returned and the window has been
    // shown. The destructor's cancelAll() covers the case where the delegate goes before that.
    RunLoop::performOn(this, showRateReminderOperation, nullptr, 0.1,
                       [this] { showRateReminder(); });
}

void TranslateAppDelegate::showRateReminder() {
    RateReminder::theReminder().updateStatsAndShowReminderIfNeeded();
}

void TranslateAppDelegate::showRateReminderAlert() {
    const RateReminder::Alert& texts = RateReminder::alert();
    // Passing this object as the alert's delegate brings the pressed button back to
    // alertViewClickedButtonAtIndex().
    auto* alert = new AlertView(texts.title, texts.message, this, texts.cancelButtonTitle,
                                texts.otherButtonTitles);
    alert->setObjectName("rateReminderAlert");
    alert->showInWindow(m_window);
}

void TranslateAppDelegate::showSaveFailureAlert(const QString& folder, const QString& reason) {
    // While one alert is remembered, further failures are dropped rather than stacked on top of
    // it, since a failing folder may be reported at every save. Without a window there is nowhere
    // to show one.
    if (m_saveFailureAlert || !m_window)
        return;
    // No delegate here: the handler in this class passes every button index to the rate reminder,
    // and this OK must not count as an answer to that.
    auto* alert = new AlertView(
        tr("Not Saved"),
        tr("The archive could not be saved in the folder %1 (%2). Your translations stay here "
           "until Tralucent is closed.")
            .arg(QDir::toNativeSeparators(folder), reason),
        nullptr, tr("OK"), {});
    alert->setObjectName("saveFailureAlert");
    m_saveFailureAlert = alert;
    alert->showInWindow(m_window);
}

// Asked before the tab changes, so `selected` is still the old tab and may equal `tapped`. Besides
// answering, it prepares the screen being entered and tells the one being left.
bool TranslateAppDelegate::tabBarControllerShouldSelectViewController(
    TabBarController* tabBarController, NavigationController* tapped) {
    NavigationController* selected = tabBarController->selectedViewController();

    // The archive screen is built on the first tap on its tab and kept, so later taps find it set
    // and skip this.
    if (tapped == m_historyNavigation && !m_historyViewController) {
        HistoryViewController* history = m_factories.makeHistoryViewController();
        history->setObjectName("historyViewController");
        history->setDelegate(this);
        m_historyViewController = history;
        m_historyNavigation->setRootViewController(history);
    }

    // A tap on the camera or albums tab that is already open. With its root screen on top, the
    // popup flag is set and the initial tasks run again at once; with another screen pushed above
    // the root, the answer is false and nothing changes.
    if ((tapped == m_cameraNavigation && selected == m_cameraNavigation) ||
        (tapped == m_albumsNavigation && selected == m_albumsNavigation)) {
        CameraViewController* root =
            tapped == m_cameraNavigation ? m_cameraViewController : m_albumsViewController;
        if (selected->topViewController() == root) {
            root->setPopupCamera(true);
            root->performInitialTasks();
            return true;
        }
        return false;
    }

    // Past this point a camera or albums tap is a real change of tab. Going from Translate to
    // Camera, for example, sets the camera's popup flag, calls beforeMasterTabSwitch() on the
    // translation screen and returns true.
    if (tapped == m_cameraNavigation)
        m_cameraViewController->setPopupCamera(true);
    if (tapped == m_albumsNavigation)
        m_albumsViewController->setPopupCamera(true);
    if (tapped != m_manualNavigation && selected == m_manualNavigation && m_mainViewController)
        m_mainViewController->beforeMasterTabSwitch();
    if (tapped != m_historyNavigation && selected == m_historyNavigation && m_historyViewController)
        m_historyViewController->beforeMasterTabSwitch();
    return true;
}

void TranslateAppDelegate::beginTranslation(const QString& text, std::shared_ptr<Image> image) {
    // Read before the switch below, since afterwards the selected tab would be the translation tab
    // and the one to unwind would be lost.
    NavigationController* selected = m_tabBarController->selectedViewController();
    if (selected != m_manualNavigation) {
        m_tabBarController->setSelectedViewController(m_manualNavigation);
        // The tab left behind goes back to its root, so the next visit does not open on the
        // screens pushed for this picture. The archive tab keeps its stack.
        if (selected == m_cameraNavigation || selected == m_albumsNavigation)
            selected->popToRootViewControllerAnimated(false);
    }
    // Text and image travel as one shared object. The closure holds a reference too, so they stay
    // alive until the delayed call has run, even if a newer handover replaces the pending one.
    auto handover = std::make_shared<Handover>(text, std::move(image));
    m_pendingHandover = handover;
    RunLoop::performOn(this, beginTranslationWorkerOperation, handover.get(), 0.1,
                       [this, handover] { beginTranslationWorker(handover); }, {handover});
}

void TranslateAppDelegate::beginTranslationWorker(const std::shared_ptr<Handover>& handover) {
    if (m_mainViewController) {
        // The screen shows the text and the image before the translation starts, and the buttons
        // are updated once both are in place.
        m_mainViewController->inputTextView()->setText(handover->first);
        m_mainViewController->setInputImage(handover->second);
        m_mainViewController->updateButtons();
        m_mainViewController->beginTranslationOfText(handover->first);
    }
    // Only the latest handover clears the field. If A and then B are begun before A's worker runs,
    // A finds B pending and leaves it; B's own worker then resets it.
    if (m_pendingHandover == handover)
        m_pendingHandover.reset();
}

// The sender's own stack is left alone; it is the other of the two picture tabs that returns to
// its root.
void TranslateAppDelegate::cancelCroppingControllers(CameraViewController* sender) {
    if (sender == m_cameraViewController)
        m_albumsNavigation->popToRootViewControllerAnimated(false);
    else if (sender == m_albumsViewController)
        m_cameraNavigation->popToRootViewControllerAnimated(false);
}

QWidget* TranslateAppDelegate::viewForActionSheet() {
    return m_tabBarController;
}

void TranslateAppDelegate::restoreLastSelectedViewController() {
    if (m_tabBarController->selectedViewController() != m_manualNavigation)
        m_tabBarController->setSelectedViewController(m_manualNavigation);
}

void TranslateAppDelegate::bringWindowToFront() {
    if (!m_window)
        return;
    // Only the minimized bit is cleared, so a window in another state, such as maximized, keeps it
    // when it comes back.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TranslateAppDelegate::applicationDidReceiveMemoryWarning() {
    // The job list is asked first; the archive screen is told only if it has been opened, as it
    // does not exist before then.
    TranslateJobList::theList().releaseTransientData();
    // Screens hear of it too, as on the phone.
    if (m_historyViewController)
        m_historyViewController->didReceiveMemoryWarning();
}

void TranslateAppDelegate::applicationWillTerminate() {
    // The window goes first: its screens stop observing the settings while these still exist
    // (afterwards they would bring a new shared instance to life just to leave it).
    delete m_window;
    Tesseract::terminate();
    TranslateJobList::terminate();
    Settings::terminate();
    RateReminder::terminate();
}

void TranslateAppDelegate::alertViewClickedButtonAtIndex(AlertView*, int buttonIndex) {
    // No check of which alert was clicked is needed: of the alerts made here, only the rate
    // reminder has this object as its delegate.
    RateReminder::theReminder().alertViewClickedButtonAtIndex(buttonIndex);
}
