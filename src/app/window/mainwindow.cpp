#include "app/window/mainwindow.h"

#include "app/imagelist/imagelistmodel.h"
#include "app/thumbnails/thumbnailloader.h"
#include "app/window/imagelistview.h"
#include "app/window/rememberedchoices.h"
#include "app/window/thumbnaildelegate.h"
#include "app/window/workprogress.h"
#include "builtinsettings.h"
#include "compose/job/combinejob.h"
#include "platform/childprocess.h"
#include "platform/dropmessages.h"
#include "platform/shellopener.h"
#include "platform/stoprequest.h"
#include "services/about/aboutbox.h"
#include "services/feedback/feedbackform.h"
#include "services/newversion/updatenotice.h"
#include "services/windowlook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>
#include <condition_variable>
#include <memory>
#include <mutex>

// The icons are compiled into this static library; the program has to ask for them.
static void loadIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace plexmont {

// What the composing code sees of the window: the second status panel, the cursor, the event
// loop and the window's dialogs.
class MainWindow::FormWindowServices : public WindowServices {
public:
    explicit FormWindowServices(MainWindow& form) : form_(form) {}
    ~FormWindowServices() override {
        if (overridden_) {
            QGuiApplication::restoreOverrideCursor();
        }
    }

    void setProgressText(const QString& text) override { form_.progressLabel_->setText(text); }
    void setProgressValue(std::int64_t done, std::int64_t total) override {
        form_.workProgress_->setValue(done, total);
        form_.workProgress_->show();
    }
    void setCursor(CursorShape shape) override {
        const bool busy = shape != CursorShape::Default;
        if (busy && !overridden_) {
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        } else if (!busy && overridden_) {
            QGuiApplication::restoreOverrideCursor();
        }
        overridden_ = busy;
    }
    void processEvents() override { QCoreApplication::processEvents(); }
    Prompts& prompts() override { return form_.prompts_; }

private:
    MainWindow& form_;
    bool overridden_ = false;
};

// The checker's "IMPORTANT" messages cross to the window's thread here. The checker holds this
// through its environment and may outlive the window: once the window is gone, a message that
// waits for it, or comes later, is dropped and the checker goes on at once.
class MainWindow::ImportantMessages : public std::enable_shared_from_this<ImportantMessages> {
public:
    explicit ImportantMessages(MainWindow& form) : form_(&form) {}

    // On the checker's thread: returns when the user has closed the box, or when the window
    // that would show it is gone.
    void show(const QString& text) {
        std::unique_lock lock(mutex_);
        if (form_ == nullptr) {
            return;
        }
        auto closed = std::make_shared<bool>(false);
        // The window cannot be destroyed while the lock is held (its destructor takes it
        // first), and Qt drops the call if the window goes before the call is delivered.
        QMetaObject::invokeMethod(
            form_, [self = shared_from_this(), text, closed] { self->showHere(text, *closed); },
            Qt::QueuedConnection);
        done_.wait(lock, [&] { return *closed || form_ == nullptr; });
    }

    // On the window's thread, as the window is destroyed.
    void windowGone() {
        {
            std::lock_guard lock(mutex_);
            form_ = nullptr;
        }
        done_.notify_all();
    }

private:
    // On the window's thread.
    void showHere(const QString& text, bool& closed) {
        QPointer<MainWindow> form;
        {
            std::lock_guard lock(mutex_);
            form = form_;
        }
        if (form) {
            form->prompts_.showMessage(text, QStringLiteral("IMPORTANT"), MessageIcon::Warning);
        }
        {
            std::lock_guard lock(mutex_);
            closed = true;
        }
        done_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable done_;
    MainWindow* form_; // null once the window is gone
};

// The combine job's inputs, read from the controls at the moment the job asks.
class MainWindow::WindowInputs : public CombineInputs {
public:
    explicit WindowInputs(MainWindow& form) : form_(form) {}

    int entryCount() const override { return form_.list_->count(); }
    std::optional<QString> entryPath(int index) const override {
        if (index < 0 || index >= form_.list_->count()) {
            return std::nullopt;
        }
        return form_.list_->entries().at(index).path;
    }
    std::optional<LayoutMode> layout() const override {
        if (form_.verticalButton_->isChecked()) {
            return LayoutMode::Vertical;
        }
        if (form_.horizontalButton_->isChecked()) {
            return LayoutMode::Horizontal;
        }
        if (form_.gridButton_->isChecked()) {
            return LayoutMode::Grid;
        }
        return std::nullopt;
    }
    std::int64_t gap() const override { return form_.spaceBox_->value(); }
    std::int64_t picturesPerRow() const override { return form_.perRowBox_->value(); }
    std::uint32_t backColor() const override { return form_.background_.backColor(); }
    QString dataFolder() const override { return form_.identity_.dataFolder; }

private:
    MainWindow& form_;
};

MainWindow::LongWork::LongWork(MainWindow& form) : form_(form) {
    ++form_.longWorkDepth_;
}

MainWindow::LongWork::~LongWork() {
    if (--form_.longWorkDepth_ == 0) {
        form_.workProgress_->hide();
        clearCancel();
    }
}

MainWindow::MainWindow(MainWindowParts parts, QWidget* parent)
    : QMainWindow(parent), identity_(std::move(parts.identity)),
      converter_(std::move(parts.converter)), programFolder_(std::move(parts.programFolder)),
      prompts_(parts.prompts), shell_(parts.shell), serviceHost_(std::move(parts.serviceHost)),
      requestOptions_(std::move(parts.requestOptions)), updateCheck_(std::move(parts.updateCheck)),
      importantMessages_(std::make_shared<ImportantMessages>(*this)),
      openSettings_(std::move(parts.openSettings)),
      services_(std::make_unique<FormWindowServices>(*this)),
      thumbnailFolder_(std::move(parts.thumbnailFolder)) {
    loadIconResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(identity_.caption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/plexmont.svg")));
    setFont(tahoma(11));

    createActions();
    createMenus();
    createToolBar();
    createCentralArea();
    createStatusBar();

    // Pictures and folders dropped from the file manager land anywhere on the window.
    setAcceptDrops(true);
    allowDropMessages();
    blackAction_->trigger();
    restoreChoices();

    updateCheckTimer_ = new QTimer(this);
    updateCheckTimer_->setObjectName(QStringLiteral("updateCheckTimer"));
    updateCheckTimer_->setInterval(1000);
    connect(updateCheckTimer_, &QTimer::timeout, this, &MainWindow::checkForUpdate);
    if (updateCheck_) {
        // The message marked important is shown on the window's thread while the checker
        // waits for it to be closed.
        updateCheck_->showImportant = [messages = importantMessages_](const QString& text) {
            messages->show(text);
        };
        updateCheckTimer_->start();
    }

    resize(649, 444);
    centreOnScreen(*this, QGuiApplication::primaryScreen());
}

MainWindow::~MainWindow() {
    // A checker waiting for its message to be shown goes on without it.
    importantMessages_->windowGone();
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
    column->addWidget(listView_, 1);
    connectListView();

    // The converter's log: kept for the error messages, never shown.
    converterLogView_ = new QPlainTextEdit(central);
    converterLogView_->setObjectName(QStringLiteral("converterLog"));
    converterLogView_->setReadOnly(true);
    converterLogView_->hide();
    column->addWidget(converterLogView_);

    arrowRow_ = createArrowRow();
    column->addWidget(arrowRow_);
    settingsPanel_ = createSettingsPanel();
    column->addWidget(settingsPanel_);
    setCentralWidget(central);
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
    } buttons[] = {{"ButtonUp", "up", tr("Up"), &MainWindow::moveSelectedUp},
                   {"ButtonDown", "down", tr("Down"), &MainWindow::moveSelectedDown},
                   {"ButtonTop", "top", tr("Top"), &MainWindow::moveSelectedToTop},
                   {"ButtonBottom", "bottom", tr("Bottom"), &MainWindow::moveSelectedToBottom}};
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

QWidget* MainWindow::createSettingsPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("settingsPanel"));
    panel->setFixedHeight(33);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 2, 6, 2);

    verticalButton_ = new QRadioButton(tr("Merge Vertically"), panel);
    verticalButton_->setObjectName(QStringLiteral("verticalButton"));
    verticalButton_->setChecked(true);
    horizontalButton_ = new QRadioButton(tr("Merge Horizontally"), panel);
    horizontalButton_->setObjectName(QStringLiteral("horizontalButton"));
    gridButton_ = new QRadioButton(tr("Grid Layout"), panel);
    gridButton_->setObjectName(QStringLiteral("gridButton"));
    for (QRadioButton* radio : {verticalButton_, horizontalButton_, gridButton_}) {
        layout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, &MainWindow::updateLayoutControls);
        connect(radio, &QRadioButton::clicked, this, &MainWindow::rememberChoices);
    }

    perRowLabel_ = new QLabel(tr("Pictures per row:"), panel);
    perRowLabel_->setObjectName(QStringLiteral("perRowLabel"));
    perRowLabel_->hide();
    layout->addWidget(perRowLabel_);
    perRowBox_ = new QSpinBox(panel);
    perRowBox_->setObjectName(QStringLiteral("perRowBox"));
    perRowBox_->setRange(1, 999'999'999);
    perRowBox_->setValue(5);
    perRowBox_->setToolTip(tr("Pictures per row"));
    perRowBox_->hide();
    perRowLabel_->setBuddy(perRowBox_);
    layout->addWidget(perRowBox_);
    connect(perRowBox_, &QSpinBox::valueChanged, this, &MainWindow::rememberChoices);

    layout->addSpacing(12);
    auto* spaceLabel = new QLabel(tr("Space:"), panel);
    layout->addWidget(spaceLabel);
    spaceBox_ = new QSpinBox(panel);
    spaceBox_->setObjectName(QStringLiteral("spaceBox"));
    spaceBox_->setRange(0, 999'999'999);
    spaceBox_->setValue(0);
    spaceLabel->setBuddy(spaceBox_);
    layout->addWidget(spaceBox_);
    connect(spaceBox_, &QSpinBox::valueChanged, this, &MainWindow::rememberChoices);
    layout->addStretch(1);
    return panel;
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

void MainWindow::updateLayoutControls() {
    perRowLabel_->setVisible(gridButton_->isChecked());
    perRowBox_->setVisible(gridButton_->isChecked());
}

void MainWindow::restoreChoices() {
    const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr;
    if (!settings) {
        rememberingChoices_ = true;
        return;
    }
    const RememberedChoices choices = readRememberedChoices(*settings);
    switch (choices.layout) {
    case LayoutMode::Vertical:
        verticalButton_->setChecked(true);
        break;
    case LayoutMode::Horizontal:
        horizontalButton_->setChecked(true);
        break;
    case LayoutMode::Grid:
        gridButton_->setChecked(true);
        break;
    }
    updateLayoutControls();
    perRowBox_->setValue(static_cast<int>(choices.perRow));
    spaceBox_->setValue(static_cast<int>(choices.gap));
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
    rememberingChoices_ = true;
}

void MainWindow::rememberChoices() {
    const std::unique_ptr<QSettings> settings =
        openSettings_ && rememberingChoices_ ? openSettings_() : nullptr;
    if (!settings) {
        return;
    }
    RememberedChoices choices;
    choices.layout = gridButton_->isChecked()         ? LayoutMode::Grid
                     : horizontalButton_->isChecked() ? LayoutMode::Horizontal
                                                      : LayoutMode::Vertical;
    choices.perRow = perRowBox_->value();
    choices.gap = spaceBox_->value();
    choices.background = background_.checked();
    choices.customColor = background_.backColor();
    choices.lastFolder = lastFolder_;
    writeRememberedChoices(*settings, choices);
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
    converterLogView_->setPlainText(converterLog_.text());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A job waits for its pictures with the window's events going on, so the close can come in
    // the middle of one. It stops at its next step; its converters go now.
    requestStop();
    killRunningChildren();
    thumbnails_->stop();
    QMainWindow::closeEvent(event);
}

} // namespace plexmont
