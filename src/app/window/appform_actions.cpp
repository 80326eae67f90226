// The main window's actions, menus and tool bar.
#include "app/window/appform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace plexmont {

namespace {

// The bare name becomes a Qt resource path: add-files gives :/icons/add-files.svg. The leading
// colon makes Qt look in the resources built into the program, not on disk.
QIcon programIcon(const QString& name) {
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

// An action with a menu caption, the tool-bar caption below its icon and a tooltip.
QAction* makeAction(QObject* owner, const char* name, const QString& menuText,
                    const QString& toolText = {}, const QString& tooltip = {},
                    const QString& icon = {}) {
    // The owner is the QObject parent and deletes the action, so the members that hold it stay
    // plain pointers.
    auto* action = new QAction(menuText, owner);
    action->setObjectName(QString::fromLatin1(name));
    // An argument left out skips its setter. Qt then derives the tool-bar caption and the tooltip
    // from the menu text without its ampersand, so Exit1 still gets the tooltip "Exit".
    if (!toolText.isEmpty()) {
        action->setIconText(toolText);
    }
    if (!tooltip.isEmpty()) {
        action->setToolTip(tooltip);
    }
    if (!icon.isEmpty()) {
        action->setIcon(programIcon(icon));
    }
    return action;
}

} // namespace

// Must run before createMenus, createToolBar and showBackgroundChoice: they use the action
// members, which are null until they are set here.
void MainWindow::createActions() {
    addFilesAction = makeAction(this, "Action4", tr("&Add Files"), tr("Add Files"),
                                tr("Add file(s) to the list"), QStringLiteral("add-files"));
    addFolderAction = makeAction(this, "Action5", tr("A&dd Folder"), tr("Add Folder"),
                                 tr("Add a folder to the list"), QStringLiteral("add-folder"));
    Combine1 = makeAction(this, "Combine1", tr("&Combine"), tr("Combine"),
                          tr("Combine image files"), QStringLiteral("combine"));
    Exit1 = makeAction(this, "Exit1", tr("&Exit"), {}, {}, QStringLiteral("exit"));
    selectAllAction = makeAction(this, "Action1", tr("&Select All"));
    selectNoneAction = makeAction(this, "Action2", tr("S&elect None"));
    invertSelectionAction = makeAction(this, "Action3", tr("&Invert Selection"));
    Transparent1 = makeAction(this, "Transparent1", tr("&Transparent"));
    Black1 = makeAction(this, "Black1", tr("&Black"));
    White1 = makeAction(this, "White1", tr("&White"));
    Custom1 = makeAction(this, "Custom1", tr("&Custom..."));
    Help1 = makeAction(this, "Help1", tr("&Online Help"), tr("Help"), tr("Online help"),
                       QStringLiteral("help"));
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    // With the application context, F1 also works while another window of the program is active,
    // as long as no modal dialog blocks this one.
    Help1->setShortcutContext(Qt::ApplicationShortcut);
    UpdateNotifications1 = makeAction(this, "UpdateNotifications1", tr("&Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    // Sets the starting state without running the handler: setChecked emits toggled, while the
    // handler below is connected to triggered.
    UpdateNotifications1->setChecked(true);
    SendFeedback1 = makeAction(this, "SendFeedback1", tr("&Send Feedback..."), tr("Feedback"),
                               tr("Show feedback form"), QStringLiteral("feedback"));
    About1 = makeAction(this, "About1", tr("&About..."), tr("About"), tr("Show aboutbox"),
                        QStringLiteral("about"));
    Settings = makeAction(this, "Settings", tr("Settings"), tr("Settings"),
                          tr("Show settings panel"), QStringLiteral("settings"));

    // An action group is exclusive by default, so checking one of the four choices unchecks the
    // other three. showBackgroundChoice relies on this and only ever checks, never unchecks.
    BackgroundGroup = new QActionGroup(this);
    for (QAction* choice : {Transparent1, Black1, White1, Custom1}) {
        choice->setCheckable(true);
        BackgroundGroup->addAction(choice);
    }

    connect(addFilesAction, &QAction::triggered, this, &MainWindow::addFiles);
    connect(addFolderAction, &QAction::triggered, this, &MainWindow::addFolder);
    connect(Combine1, &QAction::triggered, this, &MainWindow::combine);
    connect(Exit1, &QAction::triggered, qApp, &QApplication::quit);
    // The lambdas are needed because triggered carries a checked flag. Connected directly,
    // selectAll would take that flag as its argument, and since these actions are not checkable it
    // would be false, so Select All would clear the selection.
    connect(selectAllAction, &QAction::triggered, this, [this] { selectAll(true); });
    connect(selectNoneAction, &QAction::triggered, this, [this] { selectAll(false); });
    connect(invertSelectionAction, &QAction::triggered, this, &MainWindow::InvertSelection);
    connect(Transparent1, &QAction::triggered, this, [this] {
        background_.Transparent1Execute();
        showBackgroundChoice();
    });
    connect(Black1, &QAction::triggered, this, [this] {
        background_.Black1Execute();
        showBackgroundChoice();
    });
    connect(White1, &QAction::triggered, this, [this] {
        background_.White1Execute();
        showBackgroundChoice();
    });
    connect(Custom1, &QAction::triggered, this, &MainWindow::chooseCustomBackground);
    connect(Help1, &QAction::triggered, this, &MainWindow::openHelp);
    connect(SendFeedback1, &QAction::triggered, this, &MainWindow::sendFeedback);
    connect(About1, &QAction::triggered, this, &MainWindow::showAboutBox);
    // Qt flips the check mark before it emits triggered, so inside the handler isChecked already
    // gives the new state.
    connect(UpdateNotifications1, &QAction::triggered, this,
            &MainWindow::switchUpdateNotifications);
    connect(Settings, &QAction::triggered, this, &MainWindow::toggleSettingsPanel);
}

// Menus and tool bar share the same action objects, so a change to an action's text or enabled
// state shows in both. Settings is left out of these menus; createToolBar gives it a button.
void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    QFont menuFont(QStringLiteral("Segoe UI"));
    // A size in pixels, unlike one in points, does not follow the screen's font resolution.
    menuFont.setPixelSize(12);
    bar->setFont(menuFont);

    QMenu* file = bar->addMenu(tr("F&ile"));
    file->addActions({addFilesAction, addFolderAction});
    file->addSeparator();
    file->addAction(Combine1);
    file->addSeparator();
    file->addAction(Exit1);

    QMenu* select = bar->addMenu(tr("&Select"));
    select->addActions({selectAllAction, selectNoneAction, invertSelectionAction});

    QMenu* backgroundMenu = bar->addMenu(tr("&Background"));
    backgroundMenu->addActions({Transparent1, Black1, White1, Custom1});

    QMenu* help = bar->addMenu(tr("H&elp"));
    help->addAction(Help1);
    help->addSeparator();
    help->addAction(UpdateNotifications1);
    help->addSeparator();
    help->addActions({SendFeedback1, About1});
}

void MainWindow::createToolBar() {
    ToolBar1 = addToolBar(tr("Tools"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(40, 40));
    // Qt creates the button inside addAction, so widgetForAction would return null if it were
    // called first. The name goes to the button and not to the action, which keeps the one from
    // makeAction. The minimum height leaves room for the 40-pixel icon with its caption
    // underneath.
    const auto add = [this](QAction* action, const char* name) {
        ToolBar1->addAction(action);
        QWidget* button = ToolBar1->widgetForAction(action);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumHeight(84);
    };
    add(addFilesAction, "ToolButton1");
    add(addFolderAction, "ToolButton2");
    add(Settings, "ToolButton3");
    ToolBar1->addSeparator();
    add(Combine1, "ToolButton4");
    ToolBar1->addSeparator();
    add(SendFeedback1, "ToolButton5");
    add(About1, "ToolButton6");
    add(Help1, "ToolButton9");
}

// Brings the check mark in line with the stored choice, so background_ decides and the menu
// follows. Qt moves the mark as soon as an entry is clicked, before any handler has run; calling
// this afterwards puts the mark back if the stored choice did not change.
void MainWindow::showBackgroundChoice() {
    // Each choice has its own case below; the starting value only keeps the pointer valid for a
    // value outside the enumeration.
    QAction* checked = Black1;
    switch (background_.checked()) {
    case BackgroundChoice::Transparent:
        checked = Transparent1;
        break;
    case BackgroundChoice::Black:
        checked = Black1;
        break;
    case BackgroundChoice::White:
        checked = White1;
        break;
    case BackgroundChoice::Custom:
        checked = Custom1;
        break;
    }
    // The group unchecks the previous choice. No triggered signal is sent, so the colour commands
    // do not run again from here.
    checked->setChecked(true);
}

} // namespace plexmont
