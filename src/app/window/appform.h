#pragma once

#include "app/appidentity.h"
#include "compose/background.h"
#include "compose/converterbridge.h"
#include "compose/converterlog.h"
#include "platform/windowservices.h"
#include "services/check/updatecheck.h"

#include <QMainWindow>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolBar;

namespace plexmont {

class Dialogs;
class ImageListModel;
class ListSelectionSync;
class ImageListView;
class ShellOpener;
class TNewVer;

// The main window: the image list with its commands, the layout settings, the Background menu,
// and the Combine command. The handlers keep the names of the controls they belong to.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Without an update check (tests), the timer never starts a checker and "Update
    // Notifications" only moves its check mark.
    MainWindow(AppIdentity identity, ConverterLocation converter, Dialogs& dialogs,
               ShellOpener& shell, std::optional<CheckEnvironment> updateCheck = std::nullopt,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    const AppIdentity& identity() const { return identity_; }
    const Background& background() const { return background_; }
    ImageListModel& imageList() { return *list_; }
    const ConverterLog& converterLog() const { return MemoCMD_; }

    // The image list's published operations.
    void addEntry(const QString& path);
    void updateCountText();
    void DuplicateSelectedItems(qint32 copies);
    void updateLayoutControls();
    // Intake: every picture below the folder, and the names dropped from the file manager.
    void addFolderContents(const QString& folder);
    void addDroppedNames(const QStringList& names);
    const QString& lastFolder() const { return LastFolder; }

    // Commands.
    void addFiles();
    void addFolder();
    void toggleSettingsPanel();
    void combine();
    void openHelp();
    void chooseCustomBackground();
    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonTopClick();
    void ButtonBottomClick();
    void DeleteSelected();
    void DeleteAll();
    void openSelected();
    void showSelectedInFileManager();
    void InvertSelection();
    // The update check: starts the checker on the first tick, then waits for its result.
    void TimerCheckerTimer();
    void switchUpdateNotifications();
    // A new feedback form and a new about box each time, shown modally.
    void sendFeedback();
    void showAboutBox();

    // The text of status-bar panel 0 or 1.
    QString statusText(int panel) const;

protected:
    // Closing the window ends the program: a job that runs is stopped and unwinds.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class FormPrompts;
    class FormWindowServices;
    class ImportantMessages;
    class WindowInputs;

    void createActions();
    void createMenus();
    void createToolBar();
    void createCentralArea();
    void createStatusBar();
    QWidget* createArrowRow();
    QWidget* createSettingsPanel();
    void showBackgroundChoice();
    void selectAll(bool selected);
    void connectListView();

    AppIdentity identity_;
    ConverterLocation converter_;
    Dialogs& dialogs_;
    ShellOpener& shell_;
    Background background_;
    ConverterLog MemoCMD_;
    std::optional<CheckEnvironment> updateCheck_;
    // Shared with the checker, which may outlive the window.
    std::shared_ptr<ImportantMessages> importantMessages_;
    QTimer* TimerChecker = nullptr;
    bool CheckerStarted = false;
    TNewVer* NewVer = nullptr;
    QString LastFolder;
    std::unique_ptr<WindowServices> services_;
    std::unique_ptr<FormPrompts> prompts_;

    ImageListModel* list_ = nullptr;
    ListSelectionSync* selection_ = nullptr;
    QMenu* PopupMenu1 = nullptr;
    ImageListView* ListView1 = nullptr;
    QPlainTextEdit* MemoCMDView = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* Panel1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QSpinBox* SpinEditGrid = nullptr;
    QSpinBox* SpinEditSpace = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QToolBar* ToolBar1 = nullptr;

    QAction* selectAllAction = nullptr;
    QAction* selectNoneAction = nullptr;
    QAction* invertSelectionAction = nullptr;
    QAction* addFilesAction = nullptr;
    QAction* addFolderAction = nullptr;
    QAction* Combine1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Transparent1 = nullptr;
    QAction* Black1 = nullptr;
    QAction* White1 = nullptr;
    QAction* Custom1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* UpdateNotifications1 = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Settings = nullptr;
    QActionGroup* BackgroundGroup = nullptr;
};

} // namespace plexmont
