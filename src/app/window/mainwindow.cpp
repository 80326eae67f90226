#include "app/window/mainwindow.h"

#include "app/imagelist/imagelistmodel.h"
#include "app/imagelist/listselectionsync.h"
#include "app/intake/pastedpictures.h"
#include "app/thumbnails/thumbnailloader.h"
#include "app/window/imagelistview.h"
#include "app/window/layoutpanel.h"
#include "app/window/thumbnaildelegate.h"
#include "app/window/updatecheckbridge.h"
#include "app/window/windowhost.h"
#include "app/window/workprogress.h"
#include "builtinsettings.h"
#include "compose/job/combinejob.h"
#include "platform/childprocess.h"
#include "platform/shellopener.h"
#include "platform/stoprequest.h"
#include "services/about/aboutbox.h"
#include "services/feedback/feedbackform.h"
#include "services/windowlook.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>
#include <memory>

// The icons are compiled into this static library; the program has to ask for them.
static void loadIconResources() {
    // Q_INIT_RESOURCE declares an external function and so cannot stand inside a namespace, which
    // is why this helper is at global scope.
    Q_INIT_RESOURCE(icons);
}

namespace plexmont {

// The combine job's inputs, read from the controls at the moment the job asks.
class MainWindow::WindowInputs : public CombineInputs {
public:
    // Holds only a reference, so the window must outlive it; combine() keeps it on its stack.
    explicit WindowInputs(MainWindow& window) : window_(window) {}

    int entryCount() const override { return window_.list_->count(); }
    std::optional<QString> entryPath(int index) const override {
        if (index < 0 || index >= window_.list_->count()) {
            return std::nullopt;
        }
        return window_.list_->entries().at(index).path;
    }
    JoinOptions joinOptions() const override {
        JoinOptions options = window_.settingsPanel_->options();
        options.background = window_.background_.backColor();
        return options;
    }
    QString dataFolder() const override { return window_.identity_.dataFolder; }

private:
    MainWindow& window_;
};

// Only the step from 0 to 1 locks the commands. Work started inside other work raises the depth to
// 2 and changes nothing.
MainWindow::LongWork::LongWork(MainWindow& window) : window_(window) {
    if (window_.longWorkDepth_++ == 0) {
        window_.enableListCommands(false);
    }
}

// Only the outermost work cleans up: with a depth of 2, the inner end leaves 1, and the bar, the
// lock and a pending cancel all stay for the outer work.
MainWindow::LongWork::~LongWork() {
    if (--window_.longWorkDepth_ == 0) {
        window_.workProgress_->hide();
        // The user's Cancel, not the end of the program.
        if (stopRequested() && !processStopping()) {
            window_.progressLabel_->setText(tr("Cancelled"));
        }
        // After the test above, which needs the request, and before the commands come back: a
        // request left standing would stop the next job at its first step.
        clearCancel();
        window_.enableListCommands(true);
    }
}

// While long work runs, the list is its input: nothing may change it or start another job.
void MainWindow::enableListCommands(bool enabled) {
    // Disabling the actions themselves also blocks their shortcuts, and their entries in the menus
    // and the tool bar with them.
    for (QAction* action : {addFilesAction_, addFolderAction_, combineAction_, pasteAction_,
                            moveUpAction_, moveDownAction_, moveToTopAction_, moveToBottomAction_,
                            reverseAction_, deleteAction_, deleteAllAction_}) {
        action->setEnabled(enabled);
    }
    sortMenu_->setEnabled(enabled);
    arrowRow_->setEnabled(enabled);
    // The list's own menu stays usable in part: only its submenus and the entries whose object
    // name begins with "delete" are switched.
    for (QAction* action : listMenu_->actions()) {
        if (action->menu() || action->objectName().startsWith(QLatin1String("delete"))) {
            action->setEnabled(enabled);
        }
    }
    listView_->setDragDropMode(enabled ? QAbstractItemView::DragDrop
                                       : QAbstractItemView::NoDragDrop);
    // Undo and redo are not simply enabled again, since there may be nothing to undo;
    // updateUndoActions() decides. Locking needs no such question.
    if (enabled) {
        updateUndoActions();
    } else {
        undoAction_->setEnabled(false);
        redoAction_->setEnabled(false);
    }
}

MainWindow::MainWindow(MainWindowParts parts, QWidget* parent)
    : QMainWindow(parent), identity_(std::move(parts.identity)),
      converter_(std::move(parts.converter)), programFolder_(std::move(parts.programFolder)),
      prompts_(parts.prompts), shell_(parts.shell), serviceHost_(std::move(parts.serviceHost)),
      requestOptions_(std::move(parts.requestOptions)), updateCheck_(std::move(parts.updateCheck)),
      updateCheckBridge_(std::make_shared<UpdateCheckBridge>(*this, prompts_)),
      openSettings_(std::move(parts.openSettings)),
      thumbnailFolder_(std::move(parts.thumbnailFolder)),
      pasted_(std::make_unique<PastedPictures>(identity_.dataFolder + QStringLiteral("Pasted/"))) {
    loadIconResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(identity_.caption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/plexmont.svg")));
    setFont(windowFont(11));

    createActions();
    createMenus();
    createToolBar();
    createCentralArea();
    createStatusBar();
    services_ = std::make_unique<WindowHost>(*progressLabel_, *workProgress_, prompts_);

    // Pictures and folders dropped from the file manager land anywhere on the window.
    setAcceptDrops(true);
    blackAction_->trigger();
    restoreChoices();
    // Pictures pasted in a run that was killed are treated as that run would have at its end.
    pasted_->settleLeftPictures(keepPastedAction_->isChecked()
                                    ? PastedPictures::LeftPictures::Keep
                                    : PastedPictures::LeftPictures::Remove);

    updateCheckTimer_ = new QTimer(this);
    updateCheckTimer_->setObjectName(QStringLiteral("updateCheckTimer"));
    updateCheckTimer_->setInterval(1000);
    connect(updateCheckTimer_, &QTimer::timeout, this, &MainWindow::checkForUpdate);
    if (updateCheck_) {
        // The message marked important is shown on the window's thread while the checker
        // waits for it to be closed.
        updateCheck_->showImportant = [bridge = updateCheckBridge_](const QString& text) {
            bridge->show(text);
        };
        updateCheckTimer_->start();
    }

    resize(649, 444);
    centreOnScreen(*this, QGuiApplication::primaryScreen());
    restorePlace();
    // File > Exit ends the program without closing the window.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::rememberPlace);
}

MainWindow::~MainWindow() {
    // A checker waiting for its message to be shown goes on without it.
    updateCheckBridge_->windowGone();
    // The action is a child of the window and is deleted only after this body, so its check mark
    // can still be read.
    if (!keepPastedAction_->isChecked()) {
        pasted_->removeAll();
    }
}

void MainWindow::createCentralArea() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    list_ = new ImageListModel(this);
    listView_ = new ImageListView(this);
    listView_->setObjectName(QStringLiteral("imageList"));
    listView_->setModel(list_);
    selection_ = new ListSelectionSync(*list_, *listView_->selectionModel(), this);
    ThumbnailLoader::Settings thumbnailSettings;
    thumbnailSettings.side = qCeil(ThumbnailDelegate::Box * devicePixelRatioF());
    thumbnailSettings.diskFolder = thumbnailFolder_;
    thumbnails_ = new ThumbnailLoader(thumbnailSettings, this);
    listView_->showThumbnails(*thumbnails_);
    // Pictures that take much of the preview are drawn from thumbnails of the desktop's large
    // size, so that a few pictures joined are not drawn blurred from the list's small ones.
    ThumbnailLoader::Settings previewSettings;
    previewSettings.side = qCeil(ThumbnailDiskCache::LargeSide * devicePixelRatioF());
    previewSettings.threads = 2;
    previewSettings.diskFolder = thumbnailFolder_;
    previewThumbnails_ = new ThumbnailLoader(previewSettings, this);
    column->addWidget(listView_, 1);
    connectListView();

    arrowRow_ = createArrowRow();
    column->addWidget(arrowRow_);
    settingsPanel_ = new LayoutPanel(this);
    connect(settingsPanel_, &LayoutPanel::changed, this, &MainWindow::rememberChoices);
    column->addWidget(settingsPanel_);
    createPreview(*central);
}

QWidget* MainWindow::createArrowRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("arrowRow"));
    row->setFixedHeight(35);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    // Each row pairs a button with the member function it calls; the icon name is put into the
    // resource path, so "up" becomes ":/icons/up.svg".
    const struct {
        const char* name;
        const char* icon;
        QString tooltip;
        void (MainWindow::*handler)();
    } buttons[] = {{"upButton", "up", tr("Up"), &MainWindow::moveSelectedUp},
                   {"downButton", "down", tr("Down"), &MainWindow::moveSelectedDown},
                   {"topButton", "top", tr("Top"), &MainWindow::moveSelectedToTop},
                   {"bottomButton", "bottom", tr("Bottom"), &MainWindow::moveSelectedToBottom}};
    for (const auto& b : buttons) {
        auto* button = new QToolButton(row);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(b.icon))));
        button->setIconSize(QSize(22, 22));
        button->setToolTip(b.tooltip);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, b.handler);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return row;
}

void MainWindow::createStatusBar() {
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    // A fixed width keeps the progress text from shifting as the count grows; the progress label
    // takes the space that is left.
    countLabel_->setFixedWidth(200);
    progressLabel_ = new QLabel(this);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    // The status texts are read as often as the list, so they are as large as its names.
    for (QLabel* label : {countLabel_, progressLabel_}) {
        label->setFont(listView_->font());
    }
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->addWidget(countLabel_);
    statusBar()->addWidget(progressLabel_, 1);
    workProgress_ = new WorkProgress(this);
    workProgress_->hide();
    statusBar()->addPermanentWidget(workProgress_);
    connect(workProgress_, &WorkProgress::cancelClicked, this, &MainWindow::cancelWork);
}

void MainWindow::cancelWork() {
    // With no work running, nothing would clear the request until the end of the next job, which
    // would then be stopped at its start.
    if (longWorkDepth_ == 0) {
        return;
    }
    // The request comes before the kill, so a job that sees its converter die finds the cancel
    // already there and combine() does not report an error.
    requestCancel();
    // The converters of a combine go now; the job notices the cancel at its next step.
    killRunningChildren();
}

// Any panel other than 0 gives the progress text.
QString MainWindow::statusText(int panel) const {
    return panel == 0 ? countLabel_->text() : progressLabel_->text();
}

// isHidden() tells whether the panel itself was hidden, whereas isVisible() is also false while
// the window is not shown, so the toggle works in either state.
void MainWindow::toggleSettingsPanel() {
    // The column keeps its order (list, arrow buttons, settings), so showing the panel again
    // puts it back above the status bar with the arrow buttons above it.
    settingsPanel_->setVisible(settingsPanel_->isHidden());
}

void MainWindow::openHelp() {
    shell_.openUrl(
        QUrl(helpPageUrl(QString::fromUtf8(builtin::HelpBaseUrl), identity_.productName)));
}

void MainWindow::sendFeedback() {
    auto* form = new FeedbackForm(identity_.productName, identity_.caption, identity_.shortVersion,
                                  serviceHost_, requestOptions_, prompts_, this);
    // exec() runs an event loop of its own until the form closes, so the window's timers go on
    // meanwhile.
    form->exec();
}

void MainWindow::showAboutBox() {
    auto* box = new AboutBox(identity_.productName, identity_.shortVersion, programFolder_, shell_,
                             prompts_, this);
    box->exec();
}

void MainWindow::combine() {
    const LongWork work(*this);
    WindowInputs inputs(*this);
    CombineJob job(inputs, *services_, converter_, converterLog_);
    // One converter per core works ahead of the join.
    job.setConverterWorkers(CombineJob::defaultConverterWorkers());
    services_->run(job);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    rememberPlace();
    // A job waits for its pictures with the window's events going on, so the close can come in
    // the middle of one. It stops at its next step; its converters go now.
    requestStop();
    killRunningChildren();
    thumbnails_->stop();
    previewThumbnails_->stop();
    QMainWindow::closeEvent(event);
}

} // namespace plexmont
