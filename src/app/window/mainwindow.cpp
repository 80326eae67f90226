#include "app/window/mainwindow.h"

#include "app/imagelist/imagelistmodel.h"
#include "app/imagelist/listselectionsync.h"
#include "app/intake/pastedpictures.h"
#include "app/thumbnails/thumbnailloader.h"
#include "app/window/imagelistview.h"
#include "app/window/layoutpanel.h"
#include "app/window/previewpane.h"
#include "app/window/rememberedchoices.h"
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
#include "services/newversion/updatenotice.h"
#include "services/windowlook.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <memory>

// The icons are compiled into this static library; the program has to ask for them.
static void loadIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace plexmont {

// The combine job's inputs, read from the controls at the moment the job asks.
class MainWindow::WindowInputs : public CombineInputs {
public:
    explicit WindowInputs(MainWindow& window) : window_(window) {}

    int entryCount() const override { return window_.list_->count(); }
    std::optional<QString> entryPath(int index) const override {
        if (index < 0 || index >= window_.list_->count()) {
            return std::nullopt;
        }
        return window_.list_->entries().at(index).path;
    }
    std::optional<LayoutMode> layout() const override { return window_.settingsPanel_->layout(); }
    std::int64_t gap() const override { return window_.settingsPanel_->gap(); }
    std::int64_t picturesPerRow() const override {
        return window_.settingsPanel_->picturesPerRow();
    }
    std::uint32_t backColor() const override { return window_.background_.backColor(); }
    QString dataFolder() const override { return window_.identity_.dataFolder; }
    ScaleChoice scale() const override { return window_.settingsPanel_->scale(); }

private:
    MainWindow& window_;
};

MainWindow::LongWork::LongWork(MainWindow& window) : window_(window) {
    if (window_.longWorkDepth_++ == 0) {
        window_.enableListCommands(false);
    }
}

MainWindow::LongWork::~LongWork() {
    if (--window_.longWorkDepth_ == 0) {
        window_.workProgress_->hide();
        // The user's Cancel, not the end of the program.
        if (stopRequested() && !processStopping()) {
            window_.progressLabel_->setText(tr("Cancelled"));
        }
        clearCancel();
        window_.enableListCommands(true);
    }
}

// While long work runs, the list is its input: nothing may change it or start another job.
void MainWindow::enableListCommands(bool enabled) {
    for (QAction* action : {addFilesAction_, addFolderAction_, combineAction_, pasteAction_,
                            moveUpAction_, moveDownAction_, moveToTopAction_, moveToBottomAction_,
                            reverseAction_, deleteAction_, deleteAllAction_}) {
        action->setEnabled(enabled);
    }
    sortMenu_->setEnabled(enabled);
    arrowRow_->setEnabled(enabled);
    for (QAction* action : listMenu_->actions()) {
        if (action->menu() || action->objectName().startsWith(QLatin1String("delete"))) {
            action->setEnabled(enabled);
        }
    }
    listView_->setDragDropMode(enabled ? QAbstractItemView::DragDrop
                                       : QAbstractItemView::NoDragDrop);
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

void MainWindow::createPreview(QWidget& listColumn) {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("mainSplitter"));
    splitter_->addWidget(&listColumn);
    previewPane_ = new PreviewPane(splitter_);
    splitter_->addWidget(previewPane_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    splitter_->setCollapsible(0, false);
    setCentralWidget(splitter_);

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(40);
    connect(previewTimer_, &QTimer::timeout, this, &MainWindow::refreshPreview);
    connect(list_, &QAbstractItemModel::rowsInserted, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::rowsMoved, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::modelReset, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::layoutChanged, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::dataChanged, this, &MainWindow::schedulePreview);
    connect(thumbnails_, &ThumbnailLoader::thumbnailsReady, this, &MainWindow::schedulePreview);
    connect(previewThumbnails_, &ThumbnailLoader::thumbnailsReady, this,
            &MainWindow::schedulePreview);
    connect(previewPane_, &PreviewPane::resized, this, &MainWindow::schedulePreview);
    connect(previewPane_, &PreviewPane::pictureClicked, this, &MainWindow::selectPictureRow);
}

void MainWindow::schedulePreview() {
    if (previewPane_ && !previewTimer_->isActive()) {
        previewTimer_->start();
    }
}

void MainWindow::refreshPreview() {
    if (!previewPane_->isVisible()) {
        return;
    }
    const ImageEntryList& entries = list_->entries();
    PreviewInputs inputs;
    for (qint32 i = 0; i < entries.count(); ++i) {
        inputs.sizes.push_back({entries.at(i).width, entries.at(i).height});
    }
    inputs.layout = settingsPanel_->layout();
    inputs.gap = settingsPanel_->gap();
    inputs.picturesPerRow = settingsPanel_->picturesPerRow();
    inputs.scale = settingsPanel_->scale();
    inputs.backColor = background_.backColor();
    const auto usable = [](const std::optional<Thumbnail>& made) {
        return made && !made->isBroken() ? std::optional<QImage>(made->image) : std::nullopt;
    };
    // A picture drawn larger than the list's thumbnails asks for a large one, and is drawn from
    // its small one until that has come.
    Preview preview = renderPreview(
        inputs, previewPane_->canvasSize(), [&](int index, QSize drawn) -> std::optional<QImage> {
            const QString& path = entries.at(index).path;
            if (std::max(drawn.width(), drawn.height()) > thumbnails_->side()) {
                if (std::optional<QImage> large = usable(previewThumbnails_->thumbnail(path))) {
                    return large;
                }
            }
            return usable(thumbnails_->thumbnail(path));
        });
    const QString size = previewSizeText(preview.plan);
    const QStringList warnings = previewWarnings(inputs, preview.plan);
    previewPane_->showPreview(std::move(preview), size, warnings);
}

void MainWindow::selectPictureRow(int row) {
    if (row < 0 || row >= list_->count()) {
        return;
    }
    list_->clearSelection();
    list_->setRowsSelected({row, row}, true);
    selection_->push();
    const QModelIndex index = list_->index(row, 0);
    listView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    listView_->scrollTo(index);
}

void MainWindow::showPreviewPane(bool shown) {
    previewPane_->setVisible(shown);
    previewAction_->setChecked(shown);
    schedulePreview();
}

QWidget* MainWindow::createArrowRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("arrowRow"));
    row->setFixedHeight(35);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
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
    if (longWorkDepth_ == 0) {
        return;
    }
    requestCancel();
    // The converters of a combine go now; the job notices the cancel at its next step.
    killRunningChildren();
}

QString MainWindow::statusText(int panel) const {
    return panel == 0 ? countLabel_->text() : progressLabel_->text();
}

void MainWindow::restoreChoices() {
    const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr;
    if (!settings) {
        rememberingChoices_ = true;
        return;
    }
    const RememberedChoices choices = readRememberedChoices(*settings);
    settingsPanel_->chooseLayout(choices.layout);
    settingsPanel_->setPicturesPerRow(choices.perRow);
    settingsPanel_->setGap(choices.gap);
    settingsPanel_->setScale(choices.scale);
    switch (choices.background) {
    case BackgroundChoice::Transparent:
        background_.chooseTransparent();
        break;
    case BackgroundChoice::Black:
        background_.chooseBlack();
        break;
    case BackgroundChoice::White:
        background_.chooseWhite();
        break;
    case BackgroundChoice::Custom:
        background_.chooseCustom(choices.customColor);
        break;
    }
    showBackgroundChoice();
    lastFolder_ = choices.lastFolder;
    setLargestPicture(choices.largestPicture);
    keepPastedAction_->setChecked(choices.keepPasted);
    rememberingChoices_ = true;
}

void MainWindow::rememberChoices() {
    schedulePreview();
    const std::unique_ptr<QSettings> settings =
        openSettings_ && rememberingChoices_ ? openSettings_() : nullptr;
    if (!settings) {
        return;
    }
    RememberedChoices choices;
    choices.layout = settingsPanel_->layout().value_or(LayoutMode::Vertical);
    choices.perRow = settingsPanel_->picturesPerRow();
    choices.gap = settingsPanel_->gap();
    choices.scale = settingsPanel_->scale();
    choices.background = background_.checked();
    choices.customColor = background_.backColor();
    choices.lastFolder = lastFolder_;
    choices.keepPasted = keepPastedAction_->isChecked();
    writeRememberedChoices(*settings, choices);
}

void MainWindow::restorePlace() {
    const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr;
    const WindowPlace place = settings ? readWindowPlace(*settings) : WindowPlace{};
    if (!place.columnWidths.isEmpty()) {
        listView_->setNumberColumnWidths(place.columnWidths);
    }
    if (place.splitter.isEmpty() || !splitter_->restoreState(place.splitter)) {
        splitter_->setSizes({width() * 3 / 5, width() * 2 / 5});
    }
    showPreviewPane(place.previewShown);
    // Qt checks what it reads, and brings a window left on a screen that is gone onto one that
    // is there.
    firstStart_ = place.geometry.isEmpty() || !restoreGeometry(place.geometry);
}

void MainWindow::rememberPlace() {
    const std::unique_ptr<QSettings> settings =
        openSettings_ && rememberingChoices_ ? openSettings_() : nullptr;
    if (settings) {
        writeWindowPlace(*settings, {saveGeometry(), listView_->numberColumnWidths(),
                                     splitter_->saveState(), previewAction_->isChecked()});
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (firstStart_) {
        firstStart_ = false;
        growForFirstStart();
    }
}

// Ten rows of the list and a long file name, as the list's font draws them, within nine tenths of
// the screen the window is on; never smaller than the window's own size.
void MainWindow::growForFirstStart() {
    constexpr int RowsShown = 10;
    constexpr int NameCharacters = 90;
    const QHeaderView& rows = *listView_->verticalHeader();
    const int listHeight = RowsShown * rows.defaultSectionSize() +
                           listView_->horizontalHeader()->height() + 2 * listView_->frameWidth();
    const int nameWidth =
        listView_->fontMetrics().averageCharWidth() * NameCharacters + ThumbnailDelegate::Box;
    const int numbersWidth = listView_->width() - listView_->columnWidth(0);
    const int listWidth = nameWidth + numbersWidth;
    // The preview takes two fifths beside the list.
    const int previewWidth = previewPane_->isVisible() ? listWidth * 2 / 3 : 0;
    QSize wanted(width() + std::max(0, listWidth + previewWidth - splitter_->width()),
                 height() + std::max(0, listHeight - listView_->height()));
    if (const QScreen* shown = screen()) {
        wanted = wanted.boundedTo(shown->availableGeometry().size() * 9 / 10);
    }
    resize(wanted.expandedTo(size()));
    splitter_->setSizes({splitter_->width() * 3 / 5, splitter_->width() * 2 / 5});
    centreOnScreen(*this, screen());
}

void MainWindow::toggleSettingsPanel() {
    // The column keeps its order (list, arrow buttons, settings), so showing the panel again
    // puts it back above the status bar with the arrow buttons above it.
    settingsPanel_->setVisible(settingsPanel_->isHidden());
}

void MainWindow::openHelp() {
    shell_.openUrl(
        QUrl(helpPageUrl(QString::fromUtf8(builtin::HelpBaseUrl), identity_.productName)));
}

void MainWindow::chooseCustomBackground() {
    background_.chooseCustomBackground(prompts_);
    // A cancelled dialog leaves the choice as it was; the menu has already moved its mark.
    showBackgroundChoice();
    rememberChoices();
}

void MainWindow::checkForUpdate() {
    CheckState& state = processCheckState();
    if (!updateCheckStarted_) {
        updateCheckStarted_ = true;
        UpdateChecker::start(state, *updateCheck_);
        return;
    }
    if (!state.checkDone.load(std::memory_order_acquire)) {
        return;
    }
    updateCheckTimer_->stop();
    if (state.showUpdate == 0) {
        updateNotificationsAction_->setChecked(false);
    }
    if (state.newVersionAvailable && !updateNotice_) {
        updateNotice_ =
            new UpdateNotice(identity_.productName, state.latestVersion, state.downloadUrl,
                             QString::fromUtf8(builtin::HomePageUrl), windowIcon(), shell_, this);
        // Window lists and assistive tools name the notification by its title.
        updateNotice_->setWindowTitle(tr("%1 update available").arg(identity_.productName));
    }
}

void MainWindow::switchUpdateNotifications() {
    // The action has already switched its check mark; the setting follows it and takes effect
    // at the next start.
    if (updateCheck_ && updateCheck_->openSettings) {
        if (auto settings = updateCheck_->openSettings()) {
            writeShowUpdate(*settings, updateNotificationsAction_->isChecked());
        }
    }
}

void MainWindow::sendFeedback() {
    auto* form = new FeedbackForm(identity_.productName, identity_.caption, identity_.shortVersion,
                                  serviceHost_, requestOptions_, prompts_, this);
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
    try {
        job.run();
    } catch (const JobStopped&) {
        // Cancelled, or the window was closed: the job has cleaned up after itself, left no
        // output, and nobody waits for a word.
    } catch (const std::exception& error) {
        // What the job could not handle ends it after its clean-up; say what happened, unless
        // the error only came from being stopped.
        if (!stopRequested()) {
            prompts_.showMessage(QString::fromLocal8Bit(error.what()),
                                 QCoreApplication::applicationName(), MessageIcon::Error);
        }
    }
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
