// What the window remembers between runs: the layout, background and other choices, and its
// place on the screen with the list's columns and the preview's share, grown to the screen at
// the first start.
#include "app/imagelist/imagelistmodel.h"
#include "app/window/imagelistview.h"
#include "app/window/layoutpanel.h"
#include "app/window/mainwindow.h"
#include "app/window/previewpane.h"
#include "app/window/rememberedchoices.h"
#include "app/window/thumbnaildelegate.h"
#include "services/windowlook.h"

#include <QAction>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <algorithm>
#include <memory>

namespace plexmont {

void MainWindow::restoreChoices() {
    const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr;
    if (!settings) {
        rememberingChoices_ = true;
        return;
    }
    const RememberedChoices choices = readRememberedChoices(*settings);
    settingsPanel_->setOptions(choices.options);
    switch (choices.background) {
    case BackgroundChoice::Transparent:
        background_.chooseTransparent();
        break;
    case BackgroundChoice::Black:
        background_.chooseBlack();
        break;
    case BackgroundChoice::White:
        background_.chooseWhite();
        break;
    case BackgroundChoice::Custom:
        background_.chooseCustom(choices.customColor);
        break;
    }
    showBackgroundChoice();
    lastFolder_ = choices.lastFolder;
    setLargestPicture(choices.largestPicture);
    keepPastedAction_->setChecked(choices.keepPasted);
    rememberingChoices_ = true;
}

void MainWindow::rememberChoices() {
    schedulePreview();
    const std::unique_ptr<QSettings> settings =
        openSettings_ && rememberingChoices_ ? openSettings_() : nullptr;
    if (!settings) {
        return;
    }
    RememberedChoices choices;
    choices.options = settingsPanel_->options();
    choices.background = background_.checked();
    choices.customColor = background_.backColor();
    choices.lastFolder = lastFolder_;
    choices.keepPasted = keepPastedAction_->isChecked();
    writeRememberedChoices(*settings, choices);
}

void MainWindow::restorePlace() {
    const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr;
    const WindowPlace place = settings ? readWindowPlace(*settings) : WindowPlace{};
    if (!place.columnWidths.isEmpty()) {
        listView_->setNumberColumnWidths(place.columnWidths);
    }
    if (place.splitter.isEmpty() || !splitter_->restoreState(place.splitter)) {
        splitter_->setSizes({width() * 3 / 5, width() * 2 / 5});
    }
    showPreviewPane(place.previewShown);
    // Qt checks what it reads, and brings a window left on a screen that is gone onto one that
    // is there.
    firstStart_ = place.geometry.isEmpty() || !restoreGeometry(place.geometry);
}

void MainWindow::rememberPlace() {
    const std::unique_ptr<QSettings> settings =
        openSettings_ && rememberingChoices_ ? openSettings_() : nullptr;
    if (settings) {
        writeWindowPlace(*settings, {saveGeometry(), listView_->numberColumnWidths(),
                                     splitter_->saveState(), previewAction_->isChecked()});
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (firstStart_) {
        firstStart_ = false;
        growForFirstStart();
    }
}

// Ten rows of the list and a long file name, as the list's font draws them, within nine tenths of
// the screen the window is on; never smaller than the window's own size.
void MainWindow::growForFirstStart() {
    constexpr int RowsShown = 10;
    constexpr int NameCharacters = 90;
    const QHeaderView& rows = *listView_->verticalHeader();
    const int listHeight = RowsShown * rows.defaultSectionSize() +
                           listView_->horizontalHeader()->height() + 2 * listView_->frameWidth();
    const int nameWidth =
        listView_->fontMetrics().averageCharWidth() * NameCharacters + ThumbnailDelegate::Box;
    const int numbersWidth = listView_->width() - listView_->columnWidth(0);
    const int listWidth = nameWidth + numbersWidth;
    // The preview takes two fifths beside the list.
    const int previewWidth = previewPane_->isVisible() ? listWidth * 2 / 3 : 0;
    QSize wanted(width() + std::max(0, listWidth + previewWidth - splitter_->width()),
                 height() + std::max(0, listHeight - listView_->height()));
    if (const QScreen* shown = screen()) {
        wanted = wanted.boundedTo(shown->availableGeometry().size() * 9 / 10);
    }
    resize(wanted.expandedTo(size()));
    splitter_->setSizes({splitter_->width() * 3 / 5, splitter_->width() * 2 / 5});
    centreOnScreen(*this, screen());
}

void MainWindow::chooseCustomBackground() {
    background_.chooseCustomBackground(prompts_);
    // A cancelled dialog leaves the choice as it was; the menu has already moved its mark.
    showBackgroundChoice();
    rememberChoices();
}

} // namespace plexmont
