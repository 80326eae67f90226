// The image list's commands in the main window: adding entries, the count text, the context
// menu, the arrow buttons, the keys and drops of the list view.
#include "app/imagelist/imagelistmodel.h"
#include "app/window/appform.h"
#include "app/window/dialogs.h"
#include "app/window/imagelistview.h"
#include "platform/shellopener.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

namespace plexmont {

// Adds one file and leaves the count text alone. A caller calls updateCountText once after its
// last entry, as DuplicateSelectedItems does.
void MainWindow::addEntry(const QString& path) {
    services_->setCursor(CursorShape::AppStarting);
    // The cursor comes back and the window stays alive also when reading the picture fails.
    struct Restore {
        WindowServices& services;
        ~Restore() {
            services.setCursor(CursorShape::Default);
            services.processEvents();
        }
    } restore{*services_};
    list_->appendFile(path);
}

void MainWindow::updateCountText() {
    StatusPanel0->setText(list_->countText());
}

void MainWindow::DuplicateSelectedItems(qint32 copies) {
    // The paths are collected first: the list may change while the copies are added.
    QStringList paths;
    // All paths are built before the first addEntry, so when the number is refused with
    // length_error no copy has been added and there is nothing to undo.
    try {
        paths = list_->duplicatePaths(copies);
    } catch (const std::length_error& error) {
        dialogs_.showMessage(this, QString::fromLocal8Bit(error.what()),
                             QCoreApplication::applicationName(), MessageIcon::Error);
        return;
    }
    for (const QString& path : paths) {
        addEntry(path);
    }
    updateCountText();
}

// Unlike the delete commands below, the four arrow handlers do not refresh the count text.
void MainWindow::ButtonUpClick() {
    list_->up();
}
void MainWindow::ButtonDownClick() {
    list_->down();
}
void MainWindow::ButtonTopClick() {
    list_->top();
}
void MainWindow::ButtonBottomClick() {
    list_->bottom();
}

void MainWindow::DeleteSelected() {
    list_->DeleteSelected();
    updateCountText();
}

void MainWindow::DeleteAll() {
    list_->Clear();
    updateCountText();
}

void MainWindow::openSelected() {
    // One request goes to the shell for each selected entry; with nothing selected, nothing
    // happens.
    for (const QString& path : list_->selectedPaths()) {
        shell_.openFile(path);
    }
}

void MainWindow::showSelectedInFileManager() {
    for (const QString& path : list_->selectedPaths()) {
        shell_.showInFileManager(path);
    }
}

void MainWindow::selectAll(bool selected) {
    if (selected) {
        list_->SelectAll();
    } else {
        list_->ClearSelection();
    }
}

void MainWindow::InvertSelection() {
    list_->InvertSelection();
}

// Needs ListView1 to exist already, and must run only once: a second call would connect every
// signal again, so one press of Delete would delete twice.
void MainWindow::connectListView() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(tr("Open"), this, &MainWindow::openSelected)
        ->setObjectName(QStringLiteral("Open1"));
    PopupMenu1->addAction(tr("Show in Explorer"), this, &MainWindow::showSelectedInFileManager)
        ->setObjectName(QStringLiteral("OpenwithExplorer1"));
    PopupMenu1->addSeparator();
    QMenu* duplicate = PopupMenu1->addMenu(tr("Duplicate"));
    // The count is captured by value because the lambda outlives its pass of the loop. For 10 the
    // caption is x10 and the object name x101; the last 1 is part of the name, not of the count.
    for (const qint32 copies : {1, 10, 100, 1000}) {
        duplicate
            ->addAction(QStringLiteral("x%1").arg(copies), this,
                        [this, copies] { DuplicateSelectedItems(copies); })
            ->setObjectName(QStringLiteral("x") + QString::number(copies) + QLatin1Char('1'));
    }
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(tr("Delete"), this, &MainWindow::DeleteSelected)
        ->setObjectName(QStringLiteral("Delete1"));
    PopupMenu1->addAction(tr("Delete All"), this, &MainWindow::DeleteAll)
        ->setObjectName(QStringLiteral("DeleteAll1"));

    // The signal gives the point in viewport coordinates, so the viewport has to map it; mapping
    // from the view itself would be off by the header and frame.
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(point));
    });
    connect(ListView1, &ImageListView::deletePressed, this, &MainWindow::DeleteSelected);
    // The view also sends this for a double click on empty space, hence the test for a current
    // entry. What opens is the whole selection, not just the row under the mouse.
    connect(ListView1, &ImageListView::doubleClickedAnywhere, this, [this] {
        if (list_->ItemIndex() != -1) {
            openSelected();
        }
    });
    // A drop below the last row arrives as -1, the row of an invalid index, and is passed on as no
    // target. Row 0 is a real target, so only negative values are turned into nullopt.
    connect(ListView1, &ImageListView::rowDropped, this, [this](int target) {
        list_->dropOn(target < 0 ? std::nullopt : std::optional<qint32>(target));
    });
}

} // namespace plexmont
