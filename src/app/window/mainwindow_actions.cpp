// The main window's actions, menus and tool bar.
#include "app/imagelist/listsorting.h"
#include "app/window/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace plexmont {

namespace {

// Builds a Qt resource path from the bare name, so "add-files" becomes ":/icons/add-files.svg".
// The names passed to makeAction must match the SVG files under that prefix.
QIcon programIcon(const QString& name) {
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

// An action with a menu caption, the tool-bar caption below its icon and a tooltip.
QAction* makeAction(QObject* owner, const char* name, const QString& menuText,
                    const QString& toolText = {}, const QString& tooltip = {},
                    const QString& icon = {}) {
    // The owner becomes the QObject parent and deletes the action with itself, so the raw pointers
    // kept in the window's members need no delete.
    auto* action = new QAction(menuText, owner);
    // The object name is not translated, unlike the captions, so findChild and style sheets can
    // address the action in whatever language the window runs.
    action->setObjectName(QString::fromLatin1(name));
    // An empty argument leaves Qt's own default in place: QAction derives the icon text and the
    // tooltip from the menu text, without the "&" of the mnemonic. Setting an empty string here
    // would say no more than leaving it out.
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

// Creates the actions first, then groups them, then connects them, because connect and addAction
// need the finished objects. It has to run before createMenus, createToolBar and connectListView,
// which put these same pointers into menus and the tool bar. Sharing one QAction keeps caption,
// check mark and enabled state equal wherever it is shown.
void MainWindow::createActions() {
    addFilesAction_ = makeAction(this, "addFilesAction", tr("&Add Files"), tr("Add Files"),
                                 tr("Add file(s) to the list"), QStringLiteral("add-files"));
    addFolderAction_ = makeAction(this, "addFolderAction", tr("A&dd Folder"), tr("Add Folder"),
                                  tr("Add a folder to the list"), QStringLiteral("add-folder"));
    combineAction_ = makeAction(this, "combineAction", tr("&Combine"), tr("Combine"),
                                tr("Combine image files"), QStringLiteral("combine"));
    exitAction_ = makeAction(this, "exitAction", tr("&Exit"), {}, {}, QStringLiteral("exit"));
    // A standard key, which Qt translates to the platform's own binding for Open, Ctrl+O on
    // Windows.
    addFilesAction_->setShortcut(QKeySequence::Open);
    exitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    selectAllAction_ = makeAction(this, "selectAllAction", tr("&Select All"));
    selectNoneAction_ = makeAction(this, "selectNoneAction", tr("S&elect None"));
    invertSelectionAction_ = makeAction(this, "invertSelectionAction", tr("&Invert Selection"));
    transparentAction_ = makeAction(this, "transparentAction", tr("&Transparent"));
    blackAction_ = makeAction(this, "blackAction", tr("&Black"));
    whiteAction_ = makeAction(this, "whiteAction", tr("&White"));
    customAction_ = makeAction(this, "customAction", tr("&Custom..."));
    helpAction_ = makeAction(this, "helpAction", tr("&Online Help"), tr("Help"), tr("Online help"),
                             QStringLiteral("help"));
    helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
    // With the default context F1 would work just while this window is active; the application
    // context lets it work from the program's other windows too.
    helpAction_->setShortcutContext(Qt::ApplicationShortcut);
    updateNotificationsAction_ =
        makeAction(this, "updateNotificationsAction", tr("&Update Notifications"));
    updateNotificationsAction_->setCheckable(true);
    // The starting state is set in code. It calls no handler, because the connections below use
    // triggered, which setChecked does not emit.
    updateNotificationsAction_->setChecked(true);
    sendFeedbackAction_ =
        makeAction(this, "sendFeedbackAction", tr("&Send Feedback..."), tr("Feedback"),
                   tr("Show feedback form"), QStringLiteral("feedback"));
    aboutAction_ = makeAction(this, "aboutAction", tr("&About..."), tr("About"),
                              tr("Show aboutbox"), QStringLiteral("about"));
    settingsAction_ = makeAction(this, "settingsAction", tr("Settings"), tr("Settings"),
                                 tr("Show settings panel"), QStringLiteral("settings"));
    previewAction_ =
        makeAction(this, "previewAction", tr("Preview"), tr("Preview"),
                   tr("Show the joined picture beside the list"), QStringLiteral("preview"));
    previewAction_->setCheckable(true);
    previewAction_->setChecked(true);

    // A QActionGroup is exclusive by default: checking one background unchecks the one checked
    // before, so the handlers never have to clear a mark themselves.
    backgroundGroup_ = new QActionGroup(this);
    for (QAction* choice : {transparentAction_, blackAction_, whiteAction_, customAction_}) {
        // Exclusivity works on checkable actions, so this is needed for the group to have an
        // effect. None is checked here; showBackgroundChoice sets the mark from background_.
        choice->setCheckable(true);
        backgroundGroup_->addAction(choice);
    }

    connect(addFilesAction_, &QAction::triggered, this, &MainWindow::addFiles);
    connect(addFolderAction_, &QAction::triggered, this, &MainWindow::addFolder);
    connect(combineAction_, &QAction::triggered, this, &MainWindow::combine);
    connect(exitAction_, &QAction::triggered, qApp, &QApplication::quit);
    // The lambda supplies the argument. Connected directly, selectAll(bool) would receive
    // triggered's checked state, which is false for an action that is not checkable, and Select
    // All would clear the selection.
    connect(selectAllAction_, &QAction::triggered, this, [this] { selectAll(true); });
    connect(selectNoneAction_, &QAction::triggered, this, [this] { selectAll(false); });
    connect(invertSelectionAction_, &QAction::triggered, this, &MainWindow::invertSelection);
    // The click has already moved the check mark. The handler changes background_ first and then
    // sets the mark again from it, so menu and state agree, and rememberChoices runs last, when
    // the new choice is in place. Black and White follow the same order.
    connect(transparentAction_, &QAction::triggered, this, [this] {
        background_.chooseTransparent();
        showBackgroundChoice();
        rememberChoices();
    });
    connect(blackAction_, &QAction::triggered, this, [this] {
        background_.chooseBlack();
        showBackgroundChoice();
        rememberChoices();
    });
    connect(whiteAction_, &QAction::triggered, this, [this] {
        background_.chooseWhite();
        showBackgroundChoice();
        rememberChoices();
    });
    connect(customAction_, &QAction::triggered, this, &MainWindow::chooseCustomBackground);
    connect(helpAction_, &QAction::triggered, this, &MainWindow::openHelp);
    connect(sendFeedbackAction_, &QAction::triggered, this, &MainWindow::sendFeedback);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAboutBox);
    // Connected to triggered and not to toggled, so the handler runs for a user's choice but not
    // when code sets the check mark with setChecked.
    connect(updateNotificationsAction_, &QAction::triggered, this,
            &MainWindow::switchUpdateNotifications);
    connect(settingsAction_, &QAction::triggered, this, &MainWindow::toggleSettingsPanel);
    // For a checkable action triggered carries the state after the click, so shown is true when
    // the click has just checked Preview. The pane is switched before rememberPlace runs.
    connect(previewAction_, &QAction::triggered, this, [this](bool shown) {
        showPreviewPane(shown);
        rememberPlace();
    });
    // The Edit menu's actions come from a method of their own but belong to the same stage: menus
    // are built from them later.
    createEditActions();
}

// Makes the actions that addEditMenu arranges, and the sort menu. connectListView reuses paste,
// sort, reverse, undo and redo for the context menu, so this must have run before it.
void MainWindow::createEditActions() {
    // The texts of Undo and Redo name the step; see updateUndoActions.
    undoAction_ = makeAction(this, "undoAction", tr("&Undo"));
    undoAction_->setShortcut(QKeySequence::Undo);
    redoAction_ = makeAction(this, "redoAction", tr("&Redo"));
    // Both keys trigger Redo. The first in the list is the primary one, which the menu displays:
    // Ctrl+Shift+Z is shown, Ctrl+Y works beside it.
    redoAction_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(undoAction_, &QAction::triggered, this, &MainWindow::undo);
    connect(redoAction_, &QAction::triggered, this, &MainWindow::redo);
    pasteAction_ = makeAction(this, "pasteAction", tr("Pa&ste"));
    pasteAction_->setShortcut(QKeySequence::Paste);
    connect(pasteAction_, &QAction::triggered, this, &MainWindow::paste);
    keepPastedAction_ = makeAction(this, "keepPastedAction", tr("&Keep Pasted Pictures"));
    keepPastedAction_->setCheckable(true);
    connect(keepPastedAction_, &QAction::triggered, this, &MainWindow::rememberChoices);

    // One row per move command. The field action is a reference to the member pointer, so the loop
    // can fill moveUpAction_ and its siblings through a const table; a plain pointer field would
    // take a copy and leave the members unset. A new row needs a handler without parameters.
    const struct {
        QAction*& action;
        const char* name;
        QString text;
        QKeyCombination key;
        void (MainWindow::*handler)();
    } moves[] = {
        {moveUpAction_, "moveUpAction", tr("Move U&p"), Qt::ALT | Qt::Key_Up,
         &MainWindow::moveSelectedUp},
        {moveDownAction_, "moveDownAction", tr("Move Do&wn"), Qt::ALT | Qt::Key_Down,
         &MainWindow::moveSelectedDown},
        {moveToTopAction_, "moveToTopAction", tr("Move to &Top"), Qt::ALT | Qt::Key_Home,
         &MainWindow::moveSelectedToTop},
        {moveToBottomAction_, "moveToBottomAction", tr("Move to &Bottom"), Qt::ALT | Qt::Key_End,
         &MainWindow::moveSelectedToBottom},
    };
    for (const auto& move : moves) {
        // Writes through the reference into the window's member; the two lines below then use the
        // action just created.
        move.action = makeAction(this, move.name, move.text);
        move.action->setShortcut(QKeySequence(move.key));
        connect(move.action, &QAction::triggered, this, move.handler);
    }

    // The window is the parent because two menus show this one, Edit and the list's context menu,
    // and QMenu::addMenu does not take ownership of a menu passed to it.
    sortMenu_ = new QMenu(tr("S&ort By"), this);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    const struct {
        const char* name;
        QString text;
        SortKey key;
    } sorts[] = {{"sortByNameAction", tr("&Name"), SortKey::Name},
                 {"sortByDateAction", tr("&Date Taken"), SortKey::DateTaken},
                 {"sortBySizeAction", tr("&Size"), SortKey::Size}};
    for (const auto& sort : sorts) {
        QAction* action = makeAction(this, sort.name, sort.text);
        // The key is copied into the lambda. The table is a local that is gone when the user
        // clicks, so capturing sort by reference would leave the handler with a dangling one.
        connect(action, &QAction::triggered, this, [this, key = sort.key] { sortBy(key); });
        // The sort actions get no member: they are reached through sortMenu_ or by their object
        // names.
        sortMenu_->addAction(action);
    }
    reverseAction_ = makeAction(this, "reverseAction", tr("Re&verse Order"));
    connect(reverseAction_, &QAction::triggered, this, &MainWindow::reverseOrder);

    // The list view takes the Delete key itself (with any modifier), so the menu only shows it:
    // a shortcut here would take the key from the view and from every other field.
    deleteAction_ = makeAction(this, "editDeleteAction", tr("&Delete") + QStringLiteral("\tDel"),
                               tr("Delete"), tr("Delete"));
    // The "edit" prefix keeps the object names apart from "deleteAction" and "deleteAllAction",
    // which connectListView gives to separate actions in the context menu.
    deleteAllAction_ = makeAction(this, "editDeleteAllAction", tr("Delete &All"));
    connect(deleteAction_, &QAction::triggered, this, &MainWindow::deleteSelected);
    connect(deleteAllAction_, &QAction::triggered, this, &MainWindow::deleteAll);
}

// Called from createMenus between File and Select, which fixes the menu's place in the bar. It
// creates no actions, so createEditActions must have run.
void MainWindow::addEditMenu(QMenuBar& bar) {
    // Every mnemonic differs from the menu bar's others (H&elp has E) and from its neighbours'.
    QMenu* edit = bar.addMenu(tr("E&dit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    edit->addActions({undoAction_, redoAction_});
    edit->addSeparator();
    edit->addActions({pasteAction_, keepPastedAction_});
    edit->addSeparator();
    edit->addActions({moveUpAction_, moveDownAction_, moveToTopAction_, moveToBottomAction_});
    edit->addSeparator();
    // The same QMenu object also hangs in the context menu, so an entry added to it appears in
    // both places.
    edit->addMenu(sortMenu_);
    edit->addAction(reverseAction_);
    edit->addSeparator();
    edit->addActions({deleteAction_, deleteAllAction_});
}

// The order of the addMenu calls is the order in the bar: File, Edit, Select, Background, Help.
// The member actions must exist by now.
void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    QFont menuFont(QStringLiteral("Segoe UI"));
    // A pixel size fixes the text height, where a point size would vary with the logical DPI.
    menuFont.setPixelSize(12);
    bar->setFont(menuFont);

    QMenu* file = bar->addMenu(tr("F&ile"));
    file->addActions({addFilesAction_, addFolderAction_});
    file->addSeparator();
    file->addAction(combineAction_);
    file->addSeparator();
    file->addAction(exitAction_);

    addEditMenu(*bar);

    QMenu* select = bar->addMenu(tr("&Select"));
    select->addActions({selectAllAction_, selectNoneAction_, invertSelectionAction_});

    QMenu* backgroundMenu = bar->addMenu(tr("&Background"));
    // The four actions share backgroundGroup_, so the menu marks one choice at a time.
    backgroundMenu->addActions({transparentAction_, blackAction_, whiteAction_, customAction_});

    QMenu* help = bar->addMenu(tr("H&elp"));
    help->addAction(helpAction_);
    help->addSeparator();
    help->addAction(updateNotificationsAction_);
    help->addSeparator();
    help->addActions({sendFeedbackAction_, aboutAction_});
}

void MainWindow::createToolBar() {
    toolBar_ = addToolBar(tr("Tools"));
    // QMainWindow::saveState and restoreState identify a tool bar by its object name.
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    // The text below the icon is the action's icon text, which is why the actions added here are
    // created with a toolText.
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(40, 40));
    // The tool bar creates the button inside addAction, so widgetForAction can find it just
    // afterwards. The minimum height of 84 leaves 44 pixels beside the 40-pixel icon for caption
    // and margins.
    const auto add = [this](QAction* action, const char* name) {
        toolBar_->addAction(action);
        QWidget* button = toolBar_->widgetForAction(action);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumHeight(84);
    };
    add(addFilesAction_, "addFilesButton");
    add(addFolderAction_, "addFolderButton");
    add(settingsAction_, "settingsButton");
    // Preview is checkable, so its button stays pressed while the action is checked.
    add(previewAction_, "previewButton");
    toolBar_->addSeparator();
    add(combineAction_, "combineButton");
    toolBar_->addSeparator();
    add(sendFeedbackAction_, "feedbackButton");
    add(aboutAction_, "aboutButton");
    add(helpAction_, "helpButton");
}

// Carries the state of background_ over to the menu. With White chosen, whiteAction_ gets the mark
// and the group takes it from the others.
void MainWindow::showBackgroundChoice() {
    // Keeps the pointer valid should checked() return a value that no case covers; Black is then
    // marked.
    QAction* checked = blackAction_;
    switch (background_.checked()) {
    case BackgroundChoice::Transparent:
        checked = transparentAction_;
        break;
    case BackgroundChoice::Black:
        checked = blackAction_;
        break;
    case BackgroundChoice::White:
        checked = whiteAction_;
        break;
    case BackgroundChoice::Custom:
        checked = customAction_;
        break;
    }
    // setChecked does not emit triggered, so the background handlers can call this method without
    // being called again by it.
    checked->setChecked(true);
}

} // namespace plexmont
