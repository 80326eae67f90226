// The preview beside the list: the joined picture drawn small from the thumbnails, redrawn
// shortly after the list, the layout or the thumbnails change, and a click on a picture in it
// choosing that picture's row.
#include "app/imagelist/imagelistmodel.h"
#include "app/imagelist/listselectionsync.h"
#include "app/thumbnails/thumbnailloader.h"
#include "app/window/imagelistview.h"
#include "app/window/layoutpanel.h"
#include "app/window/mainwindow.h"
#include "app/window/previewpane.h"

#include <QAction>
#include <QSplitter>
#include <QTimer>
#include <algorithm>

namespace plexmont {

// Puts the list column and the preview pane into one splitter and wires each source of change to
// schedulePreview, whose timer ends in refreshPreview. The list model and both thumbnail loaders
// must exist before this runs, because the connections are made on those objects here.
void MainWindow::createPreview(QWidget& listColumn) {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("mainSplitter"));
    splitter_->addWidget(&listColumn);
    previewPane_ = new PreviewPane(splitter_);
    splitter_->addWidget(previewPane_);
    // Width gained or lost on a resize is shared three to two, the same split restorePlace sets
    // when no splitter state can be restored: 1000 pixels give 600 and 400.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    splitter_->setCollapsible(0, false);
    setCentralWidget(splitter_);

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(40);
    connect(previewTimer_, &QTimer::timeout, this, &MainWindow::refreshPreview);
    connect(list_, &QAbstractItemModel::rowsInserted, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::rowsMoved, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::modelReset, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::layoutChanged, this, &MainWindow::schedulePreview);
    connect(list_, &QAbstractItemModel::dataChanged, this, &MainWindow::schedulePreview);
    connect(thumbnails_, &ThumbnailLoader::thumbnailsReady, this, &MainWindow::schedulePreview);
    connect(previewThumbnails_, &ThumbnailLoader::thumbnailsReady, this,
            &MainWindow::schedulePreview);
    connect(previewPane_, &PreviewPane::resized, this, &MainWindow::schedulePreview);
    connect(previewPane_, &PreviewPane::pictureClicked, this, &MainWindow::selectPictureRow);
}

// A running timer is left alone, not restarted, so a steady stream of changes still gets a redraw
// about every 40 ms. The pane is null until createPreview has run, and rememberChoices may call
// this earlier.
void MainWindow::schedulePreview() {
    if (previewPane_ && !previewTimer_->isActive()) {
        previewTimer_->start();
    }
}

void MainWindow::refreshPreview() {
    // Changes made while the pane is hidden are not drawn; showPreviewPane schedules a redraw to
    // catch up.
    if (!previewPane_->isVisible()) {
        return;
    }
    const ImageEntryList& entries = list_->entries();
    PreviewInputs inputs;
    // Sizes go in by list order, so the index handed to the callback below finds the same entry.
    for (qint32 i = 0; i < entries.count(); ++i) {
        inputs.sizes.push_back({entries.at(i).width, entries.at(i).height});
    }
    inputs.options = settingsPanel_->options();
    inputs.options.background = background_.backColor();
    const auto usable = [](const std::optional<Thumbnail>& made) {
        return made && !made->isBroken() ? std::optional<QImage>(made->image) : std::nullopt;
    };
    // A picture drawn larger than the list's thumbnails asks for a large one, and is drawn from
    // its small one until that has come.
    Preview preview = renderPreview(
        inputs, previewPane_->canvasSize(), [&](int index, QSize drawn) -> std::optional<QImage> {
            const QString& path = entries.at(index).path;
            // The longer side decides: with a side() of 100, a picture drawn 120 by 80 asks for
            // the large thumbnail, one drawn 100 by 60 does not.
            if (std::max(drawn.width(), drawn.height()) > thumbnails_->side()) {
                if (std::optional<QImage> large = usable(previewThumbnails_->thumbnail(path))) {
                    return large;
                }
            }
            return usable(thumbnails_->thumbnail(path));
        });
    // Both texts read preview.plan, so they are made before the preview is moved away.
    const QString size = previewSizeText(preview.plan);
    const QStringList warnings = previewWarnings(inputs, preview.plan);
    previewPane_->showPreview(std::move(preview), size, warnings);
}

void MainWindow::selectPictureRow(int row) {
    // The list may have shrunk since the clicked preview was drawn.
    if (row < 0 || row >= list_->count()) {
        return;
    }
    list_->clearSelection();
    list_->setRowsSelected({row, row}, true);
    selection_->push();
    const QModelIndex index = list_->index(row, 0);
    // NoUpdate moves the current row without touching the selection just pushed.
    listView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    listView_->scrollTo(index);
}

void MainWindow::showPreviewPane(bool shown) {
    previewPane_->setVisible(shown);
    // rememberPlace stores this check mark as the pane's visibility.
    previewAction_->setChecked(shown);
    schedulePreview();
}

} // namespace plexmont
