#pragma once

#include "ui/SubviewControllerDelegate.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/TabBarController.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

#include "ui/archive/ArchiveScreen.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/kit/NavigationController.h"
#include "ui/translate/TranslateScreen.h"

class Image;
class Session;

// Owns the window with its four tabs (translate, camera, albums, archive), decides what a tab
// tap does, carries recognized text to the translate tab and shuts the shared objects down.
class MainWindow : public QObject,
                   public TabBarControllerDelegate,
                   public SubviewControllerDelegate,
                   public AlertViewDelegate {
    Q_OBJECT
public:
    // How the photo and archive screens are made; tests give stand-ins.
    struct Factories {
        std::function<CaptureScreen*(Session&)> makeCaptureScreen;
        std::function<ArchiveScreen*(Session&)> makeArchiveScreen;
    };

    explicit MainWindow(Session& session, Factories factories = {});
    ~MainWindow() override;

    // The main interface: the window, the tab bar with four stacks and the two camera screens.
    void loadMainInterface();

    void applicationDidFinishLaunching();
    void showRateReminder();
    // The rate reminder's alert, with this delegate passing the answer on to the reminder.
    void showRateReminderAlert();
    // Tells the person that the archive was not saved, naming the folder and the reason.
    void showSaveFailureAlert(const QString& folder, const QString& reason);
    void applicationDidReceiveMemoryWarning();
    // Shows the window in front of the others (a later start of the program asks for it).
    void bringWindowToFront();
    void applicationWillTerminate();

    bool tabBarControllerShouldSelectScreen(TabBarController* tabBarController,
                                            NavigationController* tab) override;

    void cancelCroppingControllers(CaptureScreen* sender) override;
    QWidget* viewForActionSheet() override;
    void beginTranslation(const QString& text, std::shared_ptr<Image> image) override;
    void restoreLastSelectedScreen() override;

    using Handover = std::pair<QString, std::shared_ptr<Image>>;
    void beginTranslationWorker(const std::shared_ptr<Handover>& handover);

    // The rate reminder's alert reports its answer here.
    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;

    QWidget* window() const { return m_window; }
    TranslateScreen* translateScreen() const { return m_translateScreen; }
    ArchiveScreen* archiveScreen() const { return m_archiveScreen; }
    CaptureScreen* captureScreen() const { return m_captureScreen; }
    CaptureScreen* albumsScreen() const { return m_albumsScreen; }
    TabBarController* tabBarController() const { return m_tabBarController; }
    NavigationController* manualNavigationController() const { return m_manualNavigation; }
    NavigationController* cameraNavigationController() const { return m_cameraNavigation; }
    NavigationController* albumsNavigationController() const { return m_albumsNavigation; }
    NavigationController* historyNavigationController() const { return m_historyNavigation; }

    // The content size of the window in points, a phone's screen below its status bar.
    static constexpr int windowWidth = 320;
    static constexpr int windowHeight = 460;

private:
    Session& m_session;
    Factories m_factories;
    QPointer<QWidget> m_window;
    QPointer<AlertView> m_saveFailureAlert; // one at a time, however many saves fail
    QPointer<TranslateScreen> m_translateScreen;
    QPointer<ArchiveScreen> m_archiveScreen;
    QPointer<CaptureScreen> m_captureScreen;
    QPointer<CaptureScreen> m_albumsScreen;
    QPointer<TabBarController> m_tabBarController;
    QPointer<NavigationController> m_manualNavigation;
    QPointer<NavigationController> m_cameraNavigation;
    QPointer<NavigationController> m_albumsNavigation;
    QPointer<NavigationController> m_historyNavigation;
    std::shared_ptr<Handover> m_pendingHandover;
};
