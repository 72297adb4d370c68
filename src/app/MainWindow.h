#pragma once

#include "ui/kit/AlertView.h"
#include "ui/kit/TabBarController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "ui/archive/ArchiveScreen.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/kit/NavigationController.h"
#include "ui/translate/TranslateScreen.h"

class Image;
class Session;

// The window with its four tabs (translate, camera, albums, archive): decides what a tab tap
// does and carries recognized text to the translate tab.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // How the photo and archive screens are made; tests give stand-ins.
    struct Factories {
        std::function<CaptureScreen*(Session&)> makeCaptureScreen;
        std::function<ArchiveScreen*(Session&)> makeArchiveScreen;
    };

    // The tab bar with its four stacks and their root screens; 0.1 s after the window first
    // shows, the rate reminder counts the start.
    explicit MainWindow(Session& session, Factories factories = {});
    ~MainWindow() override;

    void showRateReminder();
    // The rate reminder's alert, whose answer goes to the reminder.
    void showRateReminderAlert();
    // Tells the person that the archive was not saved, naming the folder and the reason.
    void showSaveFailureAlert(const QString& folder, const QString& reason);
    // Tells the person once, at start, that the Documents folder cannot be written: translating
    // works, saving does not.
    void showReadOnlyAlert(const QString& folder, const QString& reason);
    // Names the stored files found unreadable, what they were kept as and where, once each.
    void showUnreadableFilesAlert();
    // Shows the window in front of the others (a later start of the program asks for it).
    void bringWindowToFront();

    // A tap on a tab's key: whether it selects the tab, and what it does besides.
    void tabTapped(NavigationController* tab);
    bool shouldSelectTab(NavigationController* tab);

    // A photo is framed on one photo tab: the crop or correction flow of the other one ends.
    void cancelCroppingControllers(CaptureScreen* sender);
    // Takes recognized text (and its picture, possibly none) to the translate tab.
    void beginTranslation(const QString& text, std::shared_ptr<Image> image);
    // Back to the translate tab.
    void restoreLastSelectedScreen();

    TranslateScreen* translateScreen() const { return m_translateScreen; }
    ArchiveScreen* archiveScreen() const { return m_archiveScreen; }
    CaptureScreen* captureScreen() const { return m_captureScreen; }
    CaptureScreen* albumsScreen() const { return m_albumsScreen; }
    TabBarController* tabBarController() const { return m_tabBarController; }
    NavigationController* manualNavigationController() const { return m_manualNavigation; }
    NavigationController* cameraNavigationController() const { return m_cameraNavigation; }
    NavigationController* albumsNavigationController() const { return m_albumsNavigation; }
    NavigationController* historyNavigationController() const { return m_historyNavigation; }

protected:
    void showEvent(QShowEvent* event) override;

public:
    // The content size of the window in points, a phone's screen below its status bar.
    static constexpr int windowWidth = 320;
    static constexpr int windowHeight = 460;

private:
    Session& m_session;
    Factories m_factories;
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
    bool m_shownBefore = false;
};
