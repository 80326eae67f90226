// How pictures enter the list: "Add Files", "Add Folder" with its folder scan, files and folders
// dropped from the file manager, and what Paste or a browser's drop brings: picture data kept as
// a file, pictures fetched from their web addresses.
#include "app/imagelist/imagelistmodel.h"
#include "app/intake/entryreading.h"
#include "app/intake/folderscan.h"
#include "app/intake/pastedpictures.h"
#include "app/intake/transfercontent.h"
#include "app/intake/webpicture.h"
#include "app/window/mainwindow.h"
#include "app/window/windowhost.h"
#include "compose/converter/picturecheck.h"
#include "platform/filemessages.h"
#include "platform/stoprequest.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace plexmont {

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
                // A link that cannot be followed says so; a name's control and bidirectional
                // characters are shown escaped.
                const QString link = brokenLinkReason(name);
                prompts_.showMessage(tr("Not a valid file: ") + escaped(name) +
                                         (link.isEmpty() ? QString() : " (" + link + ")"),
                                     tr("Error"), MessageIcon::Error);
            }
        } catch (const std::exception&) {
            // One name that fails must not keep the others out.
        }
    }
    updateCountText();
}

void MainWindow::paste() {
    const QMimeData* offered = QApplication::clipboard()->mimeData();
    const TransferContent content = offered ? readTransfer(*offered) : TransferContent();
    if (content.isEmpty()) {
        prompts_.showMessage(tr("The clipboard holds no picture, no picture file and no address "
                                "of a picture."),
                             QCoreApplication::applicationName(), MessageIcon::Information);
        return;
    }
    takeTransfer(content, tr("Paste"));
}

void MainWindow::takeTransfer(const TransferContent& content, const QString& stepName) {
    // The files' own step is taken into this one, which names the command.
    const ListStep step(*list_, stepName);
    if (!content.localNames.isEmpty()) {
        addDroppedNames(content.localNames);
        return;
    }
    const LongWork work(*this);
    if (content.hasPictureData()) {
        addPastedPicture(content);
    } else {
        fetchWebPictures(content.webAddresses);
    }
    updateCountText();
}

void MainWindow::addPastedPicture(const TransferContent& content) {
    try {
        const QDateTime now = QDateTime::currentDateTime();
        addEntry(content.png.isEmpty() ? pasted_->saveImage(content.picture, now)
                                       : pasted_->savePng(content.png, now));
    } catch (const PasteError& error) {
        prompts_.showMessage(
            tr("The pasted picture cannot be kept: %1.").arg(QString::fromUtf8(error.what())),
            tr("Error"), MessageIcon::Error);
    }
}

void MainWindow::fetchWebPictures(const QList<QUrl>& addresses) {
    const DownloadLimits limits;
    for (const QUrl& address : addresses) {
        if (stopRequested()) {
            return;
        }
        const QString shown = address.toDisplayString();
        services_->setProgressText(tr("Fetching %1").arg(quoted(shown)));
        try {
            const std::optional<QString> path = fetchWebPicture(
                address, *pasted_, limits, largestPicture(), [this](qint64 received, qint64 total) {
                    // Without a length the bar only shows that the transfer goes on.
                    services_->setProgressValue(total > 0 ? received : 0, total > 0 ? total : 0);
                    services_->processEvents();
                    return !stopRequested();
                });
            if (path) {
                addEntry(*path);
            }
        } catch (const PasteError& error) {
            prompts_.showMessage(
                tr("%1 cannot be fetched: %2.").arg(quoted(shown), QString::fromUtf8(error.what())),
                tr("Error"), MessageIcon::Error);
        }
    }
    services_->setProgressText(QString());
}

void MainWindow::removeUnusedPasted() {
    if (pasted_->made().isEmpty()) {
        return;
    }
    pasted_->removeUnused([this](const QString& path) {
        return list_->entries().holds(path) || list_->history().refersTo(path);
    });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (offersPictures(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (offersPictures(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const TransferContent content = readTransfer(*event->mimeData());
    // Nothing joins the list while long work runs on it.
    if (content.isEmpty() || longWorkDepth_ > 0) {
        return;
    }
    event->acceptProposedAction();
    if (!content.localNames.isEmpty()) {
        addDroppedNames(content.localNames);
        return;
    }
    // The program that dragged waits until the drop returns: a fetch runs after it.
    QTimer::singleShot(0, this, [this, content] { takeTransfer(content, tr("Add Files")); });
}

} // namespace plexmont
