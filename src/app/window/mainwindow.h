#pragma once

#include "app/appidentity.h"
#include "app/mainwindowparts.h"
#include "app/window/backgroundmenu.h"
#include "compose/converter/converterbridge.h"
#include "compose/converter/converterlog.h"
#include "platform/prompts.h"
#include "services/check/updatecheck.h"

#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QTimer;
class QToolBar;

namespace plexmont {

class ImageListModel;
class ListSelectionSync;
class PreviewPane;
class PastedPictures;
struct TransferContent;
enum class SortKey;
class ImageListView;
class LayoutPanel;
class ThumbnailLoader;
class ShellOpener;
class UpdateCheckBridge;
class UpdateNotice;
class WindowHost;
class WorkProgress;

// The main window: the image list with its commands, the layout settings, the Background menu,
// and the Combine command. Its actions and menus, the intake of pictures and the list's commands
// are defined in mainwindow_actions.cpp, mainwindow_intake.cpp and mainwindow_list.cpp.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(MainWindowParts parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    const AppIdentity& identity() const { return identity_; }
    const Background& background() const { return background_; }
    ImageListModel& imageList() { return *list_; }
    const ConverterLog& converterLog() const { return converterLog_; }

    // The image list's published operations.
    void addEntry(const QString& path);
    void updateCountText();
    void duplicateSelected(qint32 copies);
    // Intake: every picture below the folder, and the names dropped from the file manager.
    void addFolderContents(const QString& folder);
    void addDroppedNames(const QStringList& names);
    // The pictures as entries after the last, their headers read with the progress bar shown;
    // a cancel adds none of them.
    void addPictures(const QStringList& paths);
    const QString& lastFolder() const { return lastFolder_; }
    // Edit > Paste: files copied in a file manager, picture data, or web addresses of pictures.
    void paste();
    // What a paste or a drop offers, taken as one undo step called stepName.
    void takeTransfer(const TransferContent& content, const QString& stepName);
    // Where pasted and fetched pictures are kept.
    const PastedPictures& pastedPictures() const { return *pasted_; }

    // Commands.
    void addFiles();
    void addFolder();
    void toggleSettingsPanel();
    // Shows or hides the preview beside the list.
    void showPreviewPane(bool shown);
    void combine();
    void openHelp();
    void chooseCustomBackground();
    void moveSelectedUp();
    void moveSelectedDown();
    void moveSelectedToTop();
    void moveSelectedToBottom();
    void deleteSelected();
    void deleteAll();
    void sortBy(SortKey key);
    void reverseOrder();
    void undo();
    void redo();
    void openSelected();
    void showSelectedInFileManager();
    void invertSelection();
    // The update check: starts the checker on the first tick, then waits for its result.
    void checkForUpdate();
    void switchUpdateNotifications();
    // A new feedback form and a new about box each time, shown modally.
    void sendFeedback();
    void showAboutBox();

    // The text of status-bar panel 0 or 1.
    QString statusText(int panel) const;
    // Stops the long work that runs (a combine, a folder load) at its next step, as the Cancel
    // button beside the progress bar does.
    void cancelWork();

protected:
    // Closing the window ends the program: a job that runs is stopped and unwinds.
    void closeEvent(QCloseEvent* event) override;
    // At the first start, the window grows to show ten rows and long names whole.
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class WindowInputs;

    // While it lives, the window is doing long work: the progress bar shows once the work
    // reports a step, and the end of the outermost work hides it and forgets a cancel.
    class LongWork {
    public:
        explicit LongWork(MainWindow& window);
        ~LongWork();
        LongWork(const LongWork&) = delete;
        LongWork& operator=(const LongWork&) = delete;

    private:
        MainWindow& window_;
    };

    void enableListCommands(bool enabled);
    void createPreview(QWidget& listColumn);
    void schedulePreview();
    void refreshPreview();
    void selectPictureRow(int row);
    void createActions();
    void createEditActions();
    void createMenus();
    void addEditMenu(QMenuBar& bar);
    void updateUndoActions();
    void createToolBar();
    void createCentralArea();
    void createStatusBar();
    QWidget* createArrowRow();
    void showBackgroundChoice();
    // The layout, gap, pictures per row, background and last folder, as the last run left them;
    // each change is written back at once.
    void restoreChoices();
    void rememberChoices();
    // The size, position and column widths the window was left with, or those of a first start.
    void restorePlace();
    void rememberPlace();
    void growForFirstStart();
    void selectAll(bool selected);
    void connectListView();
    void addPastedPicture(const TransferContent& content);
    void fetchWebPictures(const QList<QUrl>& addresses);
    // Pasted pictures that neither the list nor its undo steps hold any more go.
    void removeUnusedPasted();

    AppIdentity identity_;
    ConverterLocation converter_;
    QString programFolder_;
    Prompts& prompts_;
    ShellOpener& shell_;
    QString serviceHost_;
    RequestOptions requestOptions_;
    Background background_;
    ConverterLog converterLog_;
    std::optional<CheckEnvironment> updateCheck_;
    // Shared with the checker, which may outlive the window.
    std::shared_ptr<UpdateCheckBridge> updateCheckBridge_;
    QTimer* updateCheckTimer_ = nullptr;
    bool updateCheckStarted_ = false;
    UpdateNotice* updateNotice_ = nullptr;
    QString lastFolder_;
    std::function<std::unique_ptr<QSettings>()> openSettings_;
    // Set once the last run's choices are restored: what the window does before that is not a
    // choice of the user's.
    bool rememberingChoices_ = false;
    bool firstStart_ = false; // no place of the window is stored: it grows when first shown
    std::unique_ptr<WindowHost> services_;
    QString thumbnailFolder_;
    std::unique_ptr<PastedPictures> pasted_;

    ImageListModel* list_ = nullptr;
    ListSelectionSync* selection_ = nullptr;
    QMenu* listMenu_ = nullptr;
    ImageListView* listView_ = nullptr;
    ThumbnailLoader* thumbnails_ = nullptr;
    ThumbnailLoader* previewThumbnails_ = nullptr; // large ones, for the preview
    QWidget* arrowRow_ = nullptr;
    LayoutPanel* settingsPanel_ = nullptr;
    QSplitter* splitter_ = nullptr;
    PreviewPane* previewPane_ = nullptr;
    // Changes come in bursts (a folder of pictures, a spin box held down): the preview is drawn
    // once they pause.
    QTimer* previewTimer_ = nullptr;
    QAction* previewAction_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    WorkProgress* workProgress_ = nullptr;
    // Long work can start while other long work waits for its events (a folder added while a
    // combine runs): the bar goes, and a cancel ends, with the outermost.
    int longWorkDepth_ = 0;
    QToolBar* toolBar_ = nullptr;

    QAction* selectAllAction_ = nullptr;
    QAction* selectNoneAction_ = nullptr;
    QAction* invertSelectionAction_ = nullptr;
    QAction* addFilesAction_ = nullptr;
    QAction* addFolderAction_ = nullptr;
    QAction* combineAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* transparentAction_ = nullptr;
    QAction* blackAction_ = nullptr;
    QAction* whiteAction_ = nullptr;
    QAction* customAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* updateNotificationsAction_ = nullptr;
    QAction* sendFeedbackAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QActionGroup* backgroundGroup_ = nullptr;

    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* moveUpAction_ = nullptr;
    QAction* moveDownAction_ = nullptr;
    QAction* moveToTopAction_ = nullptr;
    QAction* moveToBottomAction_ = nullptr;
    QMenu* sortMenu_ = nullptr;
    QAction* reverseAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* deleteAllAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* keepPastedAction_ = nullptr;
};

} // namespace plexmont
