/*
 * Drives a real window through its screens with sample content and saves a picture of each state
 * as a PNG. render points two environment variables at a temporary folder and a local service
 * before it makes a session, and puts them back at the end. The helpers share one picture-taker
 * and pass success along as a bool, so after a failure no further picture is taken, though the
 * screens are still closed. The steps depend on their order: the empty archive is taken before
 * anything is saved, and the save confirmation comes last.
 */
#include "app/Screenshots.h"

#include "session/Session.h"

#include "app/MainWindow.h"
#include "image/Image.h"
#include "image/ImageUtils.h"
#include "model/Archive.h"
#include "model/Settings.h"
#include "model/TranslateJob.h"
#include "ocr/Recognizer.h"
#include "translation/ServicePairs.h"
#include "ui/archive/ArchiveItemScreen.h"
#include "ui/archive/ArchiveListView.h"
#include "ui/archive/ArchiveScreen.h"
#include "ui/archive/ArchiveSearchBar.h"
#include "ui/capture/CorrectionScreen.h"
#include "ui/capture/CropScreen.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/TextView.h"
#include "ui/options/AboutScreen.h"
#include "ui/options/HelpScreen.h"
#include "ui/options/LanguagePickerScreen.h"
#include "ui/options/SettingsModel.h"
#include "ui/options/SettingsScreen.h"
#include "ui/translate/ResultTextView.h"
#include "ui/translate/TranslateScreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Lets the event loop run for a while: animations end, timed calls fire.
void pump(int milliseconds) {
    // A nested loop: the caller waits here while painting, timers and sockets go on.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A translation service on 127.0.0.1 that reads requests and never answers a translation, so
// that the progress indicator can be seen. Asked for its pairs, it lists `pairs` when given,
// else it has no such list.
class SilentService : public QObject {
public:
    explicit SilentService(QByteArray pairs = {}) : m_pairs(std::move(pairs)) {
        // With no port given, the system picks a free one; host() reads it back, so it is of use
        // only after this call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // Makes the service the owner, so open sockets end with it.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(m_server.serverPort()); }

private:
    // Answers just the request for the pairs. Any other request stays open with no reply, which
    // keeps a translation under way for as long as the service lives.
    void answer(QTcpSocket* socket) {
        // Peeking leaves the bytes in the socket, so a request that arrives in parts is looked at
        // from its start again at the next readyRead, until the blank line that ends its head is
        // there.
        const QByteArray head = socket->peek(8192);
        if (!head.contains("\r\n\r\n") || !head.startsWith("GET /translation-pairs "))
            return;
        // Takes the request out, so a later readyRead does not find it and answer twice.
        socket->readAll();
        const QByteArray status = m_pairs.isEmpty() ? "404 Not Found" : "200 OK";
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(m_pairs.size()) + "\r\nConnection: close\r\n\r\n" +
                      m_pairs);
        // Qt closes the connection only after the bytes waiting to be written have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_pairs;
};

// What the local service lists from Spanish.
constexpr const char* kSpanishPairs = "es ca\nes hr via en\nes en\nes fr\nes gl\nes it\nes pt\n"
                                      "es sr via en\n";

// Takes the pictures of one window and remembers which files were written. The window is not owned
// and must outlive it.
class Shooter {
public:
    Shooter(QDir directory, QWidget* window)
        : m_directory(std::move(directory)), m_window(window) {}

    bool shoot(const QString& name) {
        // Long enough for short animations and for the progress indicator, which shows after 0.3
        // s. It also means that whatever was started before the call has run for 0.45 s when the
        // picture is taken.
        pump(450);
        const QString path = m_directory.filePath(name + QStringLiteral(".png"));
        // grab() renders the window with its child widgets, so other windows on the desktop do not
        // get into the picture.
        if (!m_window->grab().save(path, "PNG")) {
            m_error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        m_files.append(path);
        return true;
    }

    const QStringList& files() const { return m_files; }
    const QString& error() const { return m_error; }

private:
    QDir m_directory;
    QWidget* m_window;
    QStringList m_files;
    QString m_error;
};

// A photographed line of text as the correction screen shows it: grey and stretched.
std::shared_ptr<Image> sampleRecognizedPicture(const QString& text) {
    QImage photo(900, 150, QImage::Format_RGB32);
    photo.fill(QColor(214, 204, 180));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(58);
    painter.setFont(font);
    painter.setPen(QColor(52, 44, 40));
    painter.drawText(photo.rect(), Qt::AlignCenter, text);
    // Painting ends before the pixels are handed on to the Image.
    painter.end();
    return ImageUtils::beautifyImageForDisplay(Image(photo));
}

// The correction screen with its message, then with the text box being edited.
bool shootCorrectionScreens(Shooter& shooter, NavigationController* stack) {
    const QString text = QStringLiteral("¿Dónde está la estación de tren?");
    auto* correction = new CorrectionScreen(sampleRecognizedPicture(text), text);
    stack->pushScreen(correction, false);
    bool ok = shooter.shoot("correction");
    // Runs even if the first picture failed; only the pictures depend on ok, so the stack is
    // popped on either path.
    correction->textView()->becomeFirstResponder();
    ok = ok && shooter.shoot("correction-editing");
    stack->popToRootScreenAnimated(false);
    return ok;
}

// A photo of a printed notice, as a phone would take it: tinted paper, light falling off to one
// side, a little tilt.
std::shared_ptr<Image> samplePhoto() {
    QImage pixels(960, 1280, QImage::Format_RGB32);
    QPainter painter(&pixels);
    QLinearGradient light(0, 0, 960, 1280);
    light.setColorAt(0, QColor(120, 112, 100));
    light.setColorAt(1, QColor(52, 48, 44));
    painter.fillRect(pixels.rect(), light);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the middle of the 960 by 1280 picture, so the tilt turns about the
    // centre and the coordinates below count from there. The paper is 840 by 1120 from (-420,
    // -560), which leaves a border of 60 at the sides and 80 above and below before the tilt.
    painter.translate(480, 640);
    painter.rotate(-2);
    QLinearGradient paper(-400, 0, 400, 0);
    paper.setColorAt(0, QColor(236, 230, 214));
    paper.setColorAt(1, QColor(204, 198, 182));
    painter.fillRect(QRectF(-420, -560, 840, 1120), paper);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(84);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(38, 34, 30));
    painter.drawText(QRectF(-380, -440, 760, 140), Qt::AlignCenter, QStringLiteral("AVISO"));
    font.setBold(false);
    font.setPixelSize(64);
    // The painter keeps its own copy of the font, so the changed one has to be set again.
    painter.setFont(font);
    painter.drawText(QRectF(-380, 150, 760, 420), Qt::AlignHCenter | Qt::TextWordWrap,
                     QStringLiteral("La biblioteca cierra a las ocho de la tarde."));
    painter.end();
    return std::make_shared<Image>(pixels);
}

// A photo of a printed sign, for a photo job.
std::shared_ptr<Image> signPhoto() {
    QImage pixels(640, 480, QImage::Format_RGB32);
    pixels.fill(QColor(236, 228, 206));
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(60, 120, 520, 240), QColor(28, 96, 52));
    QFont font;
    font.setBold(true);
    font.setPixelSize(110);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(60, 120, 520, 240), Qt::AlignCenter, QStringLiteral("SALIDA"));
    painter.end();
    return std::make_shared<Image>(pixels);
}

// The crop screen on the camera tab: framing with its help message, then turning and
// recognizing with the engine's worker held back until the overlay has been taken.
bool shootCropScreens(Shooter& shooter, MainWindow& window, Session& session) {
    // Needs the session's recognizer to work, since the turning and recognizing steps wait for
    // their finished signals. The screens are pushed without animation and popped again at the
    // end.
    NavigationController* stack = window.cameraNavigationController();
    window.tabBarController()->setSelectedScreen(stack);
    auto* crop = new CropScreen(session, samplePhoto(), CropScreen::Framing::Default);
    stack->pushScreen(crop, false);
    bool ok = shooter.shoot(QStringLiteral("crop"));
    const auto shootWhileHeld = [&](const QString& name, const std::function<void()>& start,
                                    auto finished) {
        // Starts with no permits, so the job below blocks the worker until release(). That job is
        // queued before start(), and the screen's own work waits behind it while the picture is
        // taken.
        QSemaphore gate;
        session.recognizer().run<int>(
            crop, [&gate] { return gate.acquire(), 0; }, [](int) {});
        start();
        const bool shot = shooter.shoot(name);
        QEventLoop loop;
        // Connected before the gate opens, so the finished signal cannot come unnoticed. The gate
        // is a local captured by reference, so it must be released and the held job finished
        // before this lambda returns.
        QObject::connect(crop, finished, &loop, &QEventLoop::quit);
        // A limit of 60 s, in case the signal never comes.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        gate.release();
        loop.exec();
        return shot;
    };
    // A failure earlier skips the whole step, its start() included.
    ok = ok && shootWhileHeld(
                   QStringLiteral("crop-rotating"), [crop] { crop->userDidRotateCanvas(true); },
                   &CropScreen::rotationFinished);
    ok = ok && shootWhileHeld(
                   QStringLiteral("crop-recognizing"), [crop] { crop->doneButtonPressed(); },
                   &CropScreen::recognitionFinished);
    stack->popToRootScreenAnimated(false);

    // A frame with nothing to read: the alert, over the photo tab the screen went back to.
    QImage paper(800, 600, QImage::Format_RGB32);
    paper.fill(QColor(236, 232, 220));
    auto* blank =
        new CropScreen(session, std::make_shared<Image>(paper), CropScreen::Framing::Default);
    stack->pushScreen(blank, false);
    {
        QEventLoop loop;
        // The loop ends 600 ms after the signal. Even if the signal came before exec(), the quit
        // would still fall inside the loop.
        QObject::connect(blank, &CropScreen::recognitionFinished, &loop, [&loop] {
            // The screen slides away first.
            QTimer::singleShot(600, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        blank->doneButtonPressed();
        loop.exec();
    }
    // The picture counts only if an alert is really up; a blank frame without one makes the
    // function fail.
    ok = ok && !AlertView::visibleAlerts().isEmpty() &&
         shooter.shoot(QStringLiteral("crop-no-text"));
    for (AlertView* alert : AlertView::visibleAlerts())
        alert->clickButtonAtIndex(0);
    stack->popToRootScreenAnimated(false);
    // Reached after a failure too, so no recognition is still running when the session is
    // destroyed.
    session.recognizer().waitForDone();
    return ok;
}

// The archive tab: empty, with jobs (one waiting for its translation), with a search typed, in
// editing mode, a row's confirmation, both item screens and the item's delete sheet.
bool shootArchiveScreens(Shooter& shooter, MainWindow& window, Session& session) {
    ArchiveScreen* history = window.archiveScreen();
    NavigationController* stack = window.historyNavigationController();
    // The archive screen exists only after its tab has been tapped, which render does before
    // calling this.
    if (!history)
        return false;
    bool ok = shooter.shoot("archive-empty");

    // A fixed moment, so the dates in the pictures are the same from run to run.
    const QDateTime saved(QDate(2026, 12, 14), QTime(18, 42, 7));
    const LanguagePair languages = session.settings().languagePair();
    auto text = TranslateJob::create(QStringLiteral("¿Dónde está la estación de tren?"), languages);
    text->setTranslatedText(QStringLiteral("Where is the train station?"));
    text->setStatus(TranslateJobStatusTranslated);
    text->setDate(saved);
    auto photo = TranslateJob::create(signPhoto(), QStringLiteral("SALIDA"), languages);
    photo->setTranslatedText(QStringLiteral("EXIT"));
    photo->setStatus(TranslateJobStatusTranslated);
    photo->setDate(saved.addSecs(3600));
    auto pending = TranslateJob::create(QStringLiteral("Hola, ¿cómo estás?"), languages);
    pending->setStatus(TranslateJobStatusPending);
    pending->setDate(saved.addDays(1));
    // The photo job is the middle one both in date and in order of adding, so it is row 1 whether
    // the list runs from the newest or the oldest.
    for (const auto& job : {text, photo, pending})
        session.archive().addJob(job, true);
    ok = ok && shooter.shoot("archive-jobs");

    // A search typed: "esta" finds "está" and "estás" whatever their accents.
    QLineEdit* search = history->searchBar()->field();
    search->setFocus();
    search->setText(QStringLiteral("esta"));
    ok = ok && shooter.shoot("archive-search");
    // The search must be cleared before rows are used by number: "esta" leaves out the job
    // "SALIDA", and row 1 would then be another job. Moving the focus takes the cursor out of the
    // field.
    search->clear();
    history->listView()->setFocus();

    history->toggleEditing();
    ok = ok && shooter.shoot("archive-editing");
    // The second toggle leaves editing mode again, before the confirmation of a single row is
    // shown.
    history->toggleEditing();
    history->listView()->showDeleteConfirmation(1);
    ok = ok && shooter.shoot("archive-delete-confirmation");
    history->listView()->hideDeleteConfirmation();

    history->listView()->activateRow(1);
    ok = ok && shooter.shoot("archive-photo-item");
    stack->popToRootScreenAnimated(false);
    history->listView()->activateRow(0);
    ok = ok && shooter.shoot("archive-text-item");
    if (auto* item = qobject_cast<ArchiveItemScreen*>(stack->topScreen())) {
        item->trashButtonPressed();
        ok = ok && shooter.shoot("archive-item-delete-sheet");
        // Cancelled, so the job is not deleted.
        for (ActionSheet* sheet : ActionSheet::visibleSheets())
            sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
    }
    stack->popToRootScreenAnimated(false);
    return ok;
}

} // namespace

namespace Screenshots {

// Returns the files written, or an empty list with the error set by the step that failed. Both
// early returns come before the environment is changed, so they have nothing to put back.
QStringList render(const QString& directory, QString* error) {
    if (!QDir().mkpath(directory)) {
        *error = QStringLiteral("cannot create %1").arg(directory);
        return {};
    }
    // Sample content lives in a Documents folder of its own: the user's stays untouched.
    QTemporaryDir documents;
    if (!documents.isValid()) {
        *error = QStringLiteral("cannot create a temporary Documents folder");
        return {};
    }
    // A variable that is not set comes back as a null array, one set to nothing as an empty array;
    // the end of the function needs the difference.
    const QByteArray savedDocuments = qgetenv("TRALUCENT_DOCUMENTS");
    const QByteArray savedHost = qgetenv("TRALUCENT_SERVICE_HOST");
    SilentService service;
    // Set before any Session is made, so the first one already works with the sample folder and
    // the local service.
    qputenv("TRALUCENT_DOCUMENTS", documents.path().toUtf8());
    qputenv("TRALUCENT_SERVICE_HOST", service.host());

    QStringList files;
    {
        // The block ends this session and window before the second pair is made. The window is
        // declared after the session it refers to, so it is destroyed first.
        Session session;
        MainWindow window(session);
        window.show();
        window.activateWindow();
        Shooter shooter(QDir(directory), &window);
        TranslateScreen* main = window.translateScreen();
        NavigationController* stack = window.manualNavigationController();
        bool ok = shooter.shoot("translate");

        // A translation under way: the indicator shows after 0.3 s.
        main->inputTextView()->setText(QStringLiteral("¿Dónde está la estación de tren?"));
        main->updateButtons();
        main->beginTranslationOfText(main->inputTextView()->text());
        ok = ok && shooter.shoot("translate-progress");
        // The service never answers, so the result is handed to the screen directly.
        main->textHasBeenTranslated(QStringLiteral("Where is the train station?"));
        ok = ok && shooter.shoot("translate-result");

        main->saveButtonPressed();
        ok = ok && shooter.shoot("translate-save-sheet");
        // Cancelled, so that nothing is saved and the archive is still empty for its first
        // picture.
        for (ActionSheet* sheet : ActionSheet::visibleSheets())
            sheet->clickButtonAtIndex(sheet->cancelButtonIndex());

        main->translationErrorOccurred();
        ok = ok && shooter.shoot("translate-failure-alert");
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->clickButtonAtIndex(0);
        main->textHasBeenTranslated(QStringLiteral("Where is the train station?"));

        main->settingsButtonPressed();
        ok = ok && shooter.shoot("settings");
        auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
        if (settings) {
            // The row constants of SettingsModel serve as row numbers. After each picture the
            // pushed screen is popped, so the settings screen is on top again for the next row.
            settings->listView()->activateRow(SettingsModel::TargetLanguage);
            ok = ok && shooter.shoot("language-picker");
            stack->popScreenAnimated(false);
            settings->listView()->activateRow(SettingsModel::Troubleshoot);
            ok = ok && shooter.shoot("help");
            stack->popScreenAnimated(false);
            settings->listView()->activateRow(SettingsModel::About);
            ok = ok && shooter.shoot("about");
        }
        stack->popToRootScreenAnimated(false);

        // The photo tabs are selected without a tap: a tap would open a camera the machine
        // may have.
        TabBarController* tabs = window.tabBarController();
        tabs->setSelectedScreen(window.cameraNavigationController());
        ok = ok && shooter.shoot("camera");
        tabs->setSelectedScreen(window.albumsNavigationController());
        ok = ok && shooter.shoot("albums");
        ok = ok && shootCorrectionScreens(shooter, window.albumsNavigationController());
        // This one goes through a tap, because the tap makes the archive screen. Selecting the
        // stack directly would leave window.archiveScreen() null.
        tabs->userTappedTab(3);
        ok = ok && shootArchiveScreens(shooter, window, session);
        ok = ok && shootCropScreens(shooter, window, session);
        tabs->userTappedTab(0);

        window.showRateReminderAlert();
        ok = ok && shooter.shoot("rate-reminder-alert");
        // Hidden rather than clicked: a click would go to the reminder as the person's answer.
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->hide();

        // The confirmation of a save, last: the archive's pictures are taken.
        main->saveToHistory();
        ok = ok && shooter.shoot("translate-saved");

        // The list is filled only when every picture succeeded. Pictures written before a failure
        // stay in the folder but are not returned.
        if (ok)
            files = shooter.files();
        else
            *error = shooter.error();
    }
    // The target picker of a service that lists its pairs: a session of its own, since a
    // session asks for the list once.
    if (!files.isEmpty()) {
        // Declared before the session and window of this block, so it is still listening when they
        // are destroyed.
        SilentService listing(kSpanishPairs);
        qputenv("TRALUCENT_SERVICE_HOST", listing.host());
        Session session;
        MainWindow window(session);
        window.show();
        window.activateWindow();
        Shooter shooter(QDir(directory), &window);
        window.translateScreen()->settingsButtonPressed();
        NavigationController* stack = window.manualNavigationController();
        auto* settings = qobject_cast<SettingsScreen*>(stack->topScreen());
        bool ok = settings != nullptr;
        if (ok) {
            settings->listView()->activateRow(SettingsModel::TargetLanguage);
            ServicePairs& pairs = session.servicePairs();
            QElapsedTimer waited;
            waited.start();
            // Waits in steps of 20 ms, up to 5 s, for the request for the pairs to end. The
            // picture is taken after that in either case.
            while (!pairs.hasEnded() && waited.elapsed() < 5000)
                pump(20);
            ok = shooter.shoot("language-picker-unreachable");
        }
        if (ok)
            files += shooter.files();
        else
            *error = shooter.error().isEmpty() ? QStringLiteral("no options screen to shoot")
                                               : shooter.error();
        // A failure here also withdraws the files of the first part, so the caller gets all
        // pictures or none.
        if (!ok)
            files.clear();
    }
    qputenv("TRALUCENT_DOCUMENTS", savedDocuments);
    qputenv("TRALUCENT_SERVICE_HOST", savedHost);
    // qputenv with a null array leaves the variable set but empty, so one that was not set at the
    // start is removed again.
    if (savedDocuments.isNull())
        qunsetenv("TRALUCENT_DOCUMENTS");
    if (savedHost.isNull())
        qunsetenv("TRALUCENT_SERVICE_HOST");
    return files;
}

} // namespace Screenshots
