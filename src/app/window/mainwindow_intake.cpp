// How pictures enter the list: "Add Files", "Add Folder" with its folder scan, and files and
// folders dropped from the file manager.
#include "app/imagelist/imagelistmodel.h"
#include "app/intake/entryreading.h"
#include "app/intake/folderscan.h"
#include "app/window/mainwindow.h"
#include "app/window/windowhost.h"
#include "platform/stoprequest.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace plexmont {

namespace {

// Local files only: a drop of web addresses carries nothing the list can take.
bool carriesFiles(const QMimeData* data) {
    if (!data->hasUrls()) {
        return false;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return true;
        }
    }
    return false;
}

} // namespace

void MainWindow::addFiles() {
    const QStringList paths = prompts_.askPictureFiles();
    if (paths.isEmpty()) {
        return;
    }
    const ListStep step(*list_, tr("Add Files"));
    const LongWork work(*this);
    addPictures(paths);
    updateCountText();
}

void MainWindow::addFolder() {
    const QStringList folders = prompts_.askFolders(lastFolder_);
    if (!folders.isEmpty()) {
        lastFolder_ = folders.constFirst();
    }
    const ListStep step(*list_, tr("Add Folder"));
    // Cancel ends the whole command, not only the folder being read.
    const LongWork work(*this);
    for (const QString& folder : folders) {
        addFolderContents(folder);
    }
    updateCountText();
}

void MainWindow::addFolderContents(const QString& folder) {
    const LongWork work(*this);
    if (stopRequested()) {
        return;
    }
    countLabel_->setText(tr("Loading Files..."));
    QCoreApplication::processEvents();
    lastFolder_ = folder;
    rememberChoices();
    // Each load keeps its own paths: another load started while this one reads (the window
    // stays live meanwhile) cannot disturb it.
    addPictures(scanFolder(folder));
}

void MainWindow::addPictures(const QStringList& paths) {
    services_->setCursor(CursorShape::AppStarting);
    const std::optional<std::vector<ImageEntry>> entries =
        readImageEntries(paths, [this](qsizetype done, qsizetype total) {
            services_->setProgressValue(done, total);
            services_->processEvents();
            return !stopRequested();
        });
    services_->setCursor(CursorShape::Default);
    // A cancelled load adds nothing; the pictures come in as one insertion.
    if (entries) {
        list_->appendEntries(*entries);
    }
}

void MainWindow::addDroppedNames(const QStringList& names) {
    const ListStep step(*list_, tr("Add Files"));
    const LongWork work(*this);
    for (const QString& name : names) {
        try {
            const QFileInfo info(name);
            if (info.isDir()) {
                addFolderContents(name);
            } else if (info.exists()) {
                addEntry(name);
            } else {
                prompts_.showMessage(tr("Not a valid file: ") + name, tr("Error"),
                                     MessageIcon::Error);
            }
        } catch (const std::exception&) {
            // One name that fails must not keep the others out.
        }
    }
    updateCountText();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesFiles(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFiles(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!carriesFiles(event->mimeData())) {
        return;
    }
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            names << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    addDroppedNames(names);
}

} // namespace plexmont
