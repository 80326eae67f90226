// The image list's commands in the main window: adding entries, the count text, the context
// menu, the arrow buttons, the keys and drops of the list view.
#include "app/imagelist/imagelistmodel.h"
#include "app/window/imagelistview.h"
#include "app/window/mainwindow.h"
#include "platform/shellopener.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>

namespace plexmont {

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
    countLabel_->setText(list_->countText());
}

void MainWindow::duplicateSelected(qint32 copies) {
    // The paths are collected first: the list may change while the copies are added.
    QStringList paths;
    try {
        paths = list_->duplicatePaths(copies);
    } catch (const std::length_error& error) {
        prompts_.showMessage(QString::fromLocal8Bit(error.what()),
                             QCoreApplication::applicationName(), MessageIcon::Error);
        return;
    }
    for (const QString& path : paths) {
        addEntry(path);
    }
    updateCountText();
}

void MainWindow::moveSelectedUp() {
    list_->up();
}
void MainWindow::moveSelectedDown() {
    list_->down();
}
void MainWindow::moveSelectedToTop() {
    list_->top();
}
void MainWindow::moveSelectedToBottom() {
    list_->bottom();
}

void MainWindow::deleteSelected() {
    list_->deleteSelected();
    updateCountText();
}

void MainWindow::deleteAll() {
    list_->clear();
    updateCountText();
}

void MainWindow::openSelected() {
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
        list_->selectAll();
    } else {
        list_->clearSelection();
    }
}

void MainWindow::invertSelection() {
    list_->invertSelection();
}

void MainWindow::connectListView() {
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    listMenu_->addAction(tr("Open"), this, &MainWindow::openSelected)
        ->setObjectName(QStringLiteral("openAction"));
    listMenu_->addAction(tr("Show in Explorer"), this, &MainWindow::showSelectedInFileManager)
        ->setObjectName(QStringLiteral("showInFileManagerAction"));
    listMenu_->addSeparator();
    QMenu* duplicate = listMenu_->addMenu(tr("Duplicate"));
    for (const qint32 copies : {1, 10, 100, 1000}) {
        duplicate
            ->addAction(QStringLiteral("x%1").arg(copies), this,
                        [this, copies] { duplicateSelected(copies); })
            ->setObjectName(QStringLiteral("x") + QString::number(copies) + QLatin1Char('1'));
    }
    listMenu_->addSeparator();
    listMenu_->addAction(tr("Delete"), this, &MainWindow::deleteSelected)
        ->setObjectName(QStringLiteral("deleteAction"));
    listMenu_->addAction(tr("Delete All"), this, &MainWindow::deleteAll)
        ->setObjectName(QStringLiteral("deleteAllAction"));

    connect(listView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        listMenu_->popup(listView_->viewport()->mapToGlobal(point));
    });
    connect(listView_, &ImageListView::deletePressed, this, &MainWindow::deleteSelected);
    connect(listView_, &ImageListView::doubleClickedAnywhere, this, [this] {
        if (list_->itemIndex() != -1) {
            openSelected();
        }
    });
    connect(listView_, &ImageListView::rowDropped, this, [this](int target) {
        list_->dropOn(target < 0 ? std::nullopt : std::optional<qint32>(target));
    });
}

} // namespace plexmont
