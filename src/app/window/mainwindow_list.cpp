// The image list's commands in the main window: adding entries, the count text, the context
// menu, the arrow buttons, the keys and drops of the list view, sorting, undo and redo. Each
// command that changes the list is one undo step.
#include "app/imagelist/imagelistmodel.h"
#include "app/imagelist/listsorting.h"
#include "app/window/imagelistview.h"
#include "app/window/mainwindow.h"
#include "app/window/windowhost.h"
#include "platform/shellopener.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>

namespace plexmont {

namespace {

// Opening or showing more entries than this at once asks first: each one starts a program.
constexpr qsizetype QuietlyOpened = 10;

} // namespace

// Adds one file to the list with the busy cursor shown. It opens no undo step and leaves the count
// text alone: the intake methods that call it hold the ListStep, and the count is updated once
// after their loops. An exception from appendFile passes on to the caller.
void MainWindow::addEntry(const QString& path) {
    services_->setCursor(CursorShape::AppStarting);
    // The cursor comes back and the window stays alive also when reading the picture fails.
    struct Restore {
        // A local struct has no access to the window's members, so it holds its own reference to
        // the services.
        WindowServices& services;
        ~Restore() {
            // The cursor is reset before events are processed, so whatever runs during
            // processEvents already finds the default one.
            services.setCursor(CursorShape::Default);
            services.processEvents();
        }
    } restore{*services_};
    list_->appendFile(path);
}

// The model words the text, this only displays it. Commands that change the number of entries call
// it after the change; the four moves leave it out because the number stays the same.
void MainWindow::updateCountText() {
    countLabel_->setText(list_->countText());
}

// The context menu passes 1, 10, 100 or 1000. A std::length_error from the model is shown to the
// user as a message and ends the command before the count is updated.
void MainWindow::duplicateSelected(qint32 copies) {
    const ListStep step(*list_, tr("Duplicate"));
    try {
        list_->duplicateSelected(copies);
    } catch (const std::length_error& error) {
        prompts_.showMessage(QString::fromLocal8Bit(error.what()),
                             QCoreApplication::applicationName(), MessageIcon::Error);
        return;
    }
    updateCountText();
}

void MainWindow::moveSelectedUp() {
    // The step must be a named local that lives to the end of the method: a temporary would end
    // before the list changes. Its name reappears in the menu, here as "Undo Move Up".
    const ListStep step(*list_, tr("Move Up"));
    list_->up();
}
void MainWindow::moveSelectedDown() {
    const ListStep step(*list_, tr("Move Down"));
    list_->down();
}
void MainWindow::moveSelectedToTop() {
    const ListStep step(*list_, tr("Move to Top"));
    list_->top();
}
void MainWindow::moveSelectedToBottom() {
    const ListStep step(*list_, tr("Move to Bottom"));
    list_->bottom();
}

// Shared by the Edit menu, the context menu and the Delete key; the key's check for running work
// is made in connectListView, not here.
void MainWindow::deleteSelected() {
    const ListStep step(*list_, tr("Delete"));
    list_->deleteSelected();
    updateCountText();
}

void MainWindow::deleteAll() {
    const ListStep step(*list_, tr("Delete All"));
    list_->clear();
    updateCountText();
}

void MainWindow::sortBy(SortKey key) {
    // Size is the fallback, so a new SortKey needs a branch here or its undo step will be named
    // "Sort by Size".
    const QString name = key == SortKey::Name        ? tr("Sort by Name")
                         : key == SortKey::DateTaken ? tr("Sort by Date Taken")
                                                     : tr("Sort by Size");
    const ListStep step(*list_, name);
    // Dates and sizes are read from every file.
    services_->setCursor(CursorShape::AppStarting);
    // The guard resets the cursor on leaving the method, also when sorting throws.
    const auto restore = qScopeGuard([this] { services_->setCursor(CursorShape::Default); });
    list_->sortBy(key);
    updateCountText();
}

void MainWindow::reverseOrder() {
    const ListStep step(*list_, tr("Reverse Order"));
    list_->reverse();
    updateCountText();
}

// Opens no ListStep, because it moves through the recorded steps and does not make a new one. The
// same holds for redo.
void MainWindow::undo() {
    list_->undo();
    updateCountText();
}

void MainWindow::redo() {
    list_->redo();
    updateCountText();
}

void MainWindow::updateUndoActions() {
    // The texts name the steps even while a running load holds the actions back.
    const ListHistory& history = list_->history();
    // Two sources on purpose: the model decides whether the action is enabled, the history
    // supplies the name. After a move up the text is "&Undo Move Up", with an empty history plain
    // "&Undo".
    undoAction_->setEnabled(list_->canUndo());
    undoAction_->setText(history.canUndo() ? tr("&Undo %1").arg(history.undoName()) : tr("&Undo"));
    redoAction_->setEnabled(list_->canRedo());
    redoAction_->setText(history.canRedo() ? tr("&Redo %1").arg(history.redoName()) : tr("&Redo"));
}

// Ten selected files open at once, eleven first ask "Open 11 files?". The size is tested first, so
// smaller selections bring no question, and an empty one does nothing.
void MainWindow::openSelected() {
    const QStringList paths = list_->selectedPaths();
    if (paths.size() > QuietlyOpened && !prompts_.askYesNo(tr("Open %1 files?").arg(paths.size()),
                                                           QCoreApplication::applicationName())) {
        return;
    }
    // Works on the paths fetched before the question, so the number asked about and the files
    // opened agree.
    for (const QString& path : paths) {
        shell_.openFile(path);
    }
}

void MainWindow::showSelectedInFileManager() {
    const QStringList paths = list_->selectedPaths();
    if (paths.size() > QuietlyOpened &&
        !prompts_.askYesNo(tr("Show %1 files in Explorer?").arg(paths.size()),
                           QCoreApplication::applicationName())) {
        return;
    }
    for (const QString& path : paths) {
        shell_.showInFileManager(path);
    }
}

void MainWindow::selectAll(bool selected) {
    if (selected) {
        list_->selectAll();
    } else {
        list_->clearSelection();
    }
}

void MainWindow::invertSelection() {
    list_->invertSelection();
}

// Builds the context menu and connects the view and the model to the window. The actions and
// sortMenu_ from createEditActions, as well as listView_ and list_, must exist before.
void MainWindow::connectListView() {
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    listMenu_->addAction(tr("Open"), this, &MainWindow::openSelected)
        ->setObjectName(QStringLiteral("openAction"));
    listMenu_->addAction(tr("Show in Explorer"), this, &MainWindow::showSelectedInFileManager)
        ->setObjectName(QStringLiteral("showInFileManagerAction"));
    listMenu_->addAction(pasteAction_);
    listMenu_->addSeparator();
    QMenu* duplicate = listMenu_->addMenu(tr("Duplicate"));
    // The number is captured by value, since the loop variable is gone when the user clicks. For
    // 10 the caption is "x10" and the object name "duplicate10Action".
    for (const qint32 copies : {1, 10, 100, 1000}) {
        duplicate
            ->addAction(QStringLiteral("x%1").arg(copies), this,
                        [this, copies] { duplicateSelected(copies); })
            ->setObjectName(QStringLiteral("duplicate%1Action").arg(copies));
    }
    listMenu_->addSeparator();
    listMenu_->addAction(tr("Delete"), this, &MainWindow::deleteSelected)
        ->setObjectName(QStringLiteral("deleteAction"));
    listMenu_->addAction(tr("Delete All"), this, &MainWindow::deleteAll)
        ->setObjectName(QStringLiteral("deleteAllAction"));
    listMenu_->addSeparator();
    listMenu_->addMenu(sortMenu_);
    listMenu_->addAction(reverseAction_);
    listMenu_->addSeparator();
    listMenu_->addActions({undoAction_, redoAction_});
    connect(list_, &ImageListModel::historyChanged, this, &MainWindow::updateUndoActions);
    // A change in the history can drop the last reference to a pasted file, so unused ones are
    // looked for at this point; files still held by the list or the history are kept.
    connect(list_, &ImageListModel::historyChanged, this, &MainWindow::removeUnusedPasted);
    // Sets texts and enabled states once now, without waiting for the first historyChanged.
    updateUndoActions();

    // A scroll area reports the point in viewport coordinates, so the viewport maps it to the
    // screen; the view itself would be off by its frame. popup returns at once and does not block
    // as exec would.
    connect(listView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        listMenu_->popup(listView_->viewport()->mapToGlobal(point));
    });
    // The key arrives as a signal from the view and not through an action, so a disabled action
    // could not hold it back; the depth check ignores it while long work runs.
    connect(listView_, &ImageListView::deletePressed, this, [this] {
        if (longWorkDepth_ == 0) {
            deleteSelected();
        }
    });
    // An index of -1 means no current item, and the double click then does nothing. Otherwise the
    // whole selection opens, with openSelected's question for large ones.
    connect(listView_, &ImageListView::doubleClickedAnywhere, this, [this] {
        if (list_->itemIndex() != -1) {
            openSelected();
        }
    });
    connect(listView_, &ImageListView::rowDropped, this, [this](int target) {
        const ListStep step(*list_, tr("Move"));
        // A negative row becomes an empty optional, row 3 stays 3. The explicit optional type is
        // needed because nullopt and a plain int have no common type in a conditional expression.
        list_->dropOn(target < 0 ? std::nullopt : std::optional<qint32>(target));
    });
}

} // namespace plexmont
