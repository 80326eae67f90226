/*
 * Asks the user for paths, colours and answers through modal Qt dialogs, each call blocking until
 * its dialog closes. Cancelling gives an empty result, or No for a question. The save and picture
 * dialogs also share the settings opener: they read their start folder through it and write the
 * folder back after an accepted choice. The save dialog is built anew for each call, while the
 * picture dialog is kept between calls.
 */
#include "app/window/qtprompts.h"

#include "app/window/picturepreview.h"
#include "picture/pictureformats.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>

namespace plexmont {

// An open modal window blocks input to the windows behind it, so a new dialog is parented to that
// window first. owner_ becomes null when its widget is destroyed, and the dialog then has no
// parent.
QWidget* QtPrompts::parent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return owner_;
}

void QtPrompts::showMessage(const QString& text, const QString& title, MessageIcon icon) {
    // Message texts break lines with carriage returns; a label shows only line feeds.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon == MessageIcon::Error     ? QMessageBox::Critical
                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                   : QMessageBox::Information,
                    title, shown, QMessageBox::Ok, parent());
    // Plain text keeps Qt from taking a message with angle brackets, such as a file name, for rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<QString> QtPrompts::askSavePath() {
    QFileDialog dialog(parent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(saveDialogFilters());
    dialog.setDefaultSuffix(defaultSaveSuffix());
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    // A path chosen during this run wins over the folder in the settings, which serves only until
    // the first accepted save.
    if (!lastSavePath_.isEmpty()) {
        dialog.selectFile(lastSavePath_);
    } else if (const QString folder = rememberedFolder(DialogFolder::Save); !folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Reached only after an accepted choice, so cancelling leaves both the last path and the
    // stored folder as they were.
    lastSavePath_ = dialog.selectedFiles().constFirst();
    rememberFolder(DialogFolder::Save, QFileInfo(lastSavePath_).absolutePath());
    return lastSavePath_;
}

// The settings are opened for this one read and closed on return. Without an opener, or when the
// stored folder is gone, the result is empty and callers leave the dialog's own start folder
// alone.
QString QtPrompts::rememberedFolder(DialogFolder dialog) const {
    const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr;
    const QString folder = settings ? readDialogFolder(*settings, dialog) : QString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void QtPrompts::rememberFolder(DialogFolder dialog, const QString& folder) const {
    if (const std::unique_ptr<QSettings> settings = openSettings_ ? openSettings_() : nullptr) {
        writeDialogFolder(*settings, dialog, folder);
    }
}

std::optional<std::uint32_t> QtPrompts::askColor(std::uint32_t initial) {
    // The colour is 0x00BBGGRR, red in the lowest byte: 0x00102030 gives red 0x30, green 0x20 and
    // blue 0x10. The return below packs the bytes in the same order.
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(start, parent());
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(chosen.red()) |
           (static_cast<std::uint32_t>(chosen.green()) << 8) |
           (static_cast<std::uint32_t>(chosen.blue()) << 16);
}

QtPrompts::QtPrompts() = default;
QtPrompts::~QtPrompts() {
    // When a parent has already destroyed the dialog, the QPointer is null and this delete does
    // nothing.
    delete pictureDialog_;
}

QStringList QtPrompts::askPictureFiles() {
    // Built at the first call, and again if the earlier dialog was destroyed with its parent. The
    // stored folder is read only here; afterwards the dialog itself keeps its place.
    if (!pictureDialog_) {
        // The platform's own dialog cannot take a preview; Qt's can.
        pictureDialog_ = new QFileDialog(parent());
        QFileDialog& dialog = *pictureDialog_;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setSizeGripEnabled(true);
        // The dialog separates patterns by blanks where the list's own notation uses
        // semicolons; names and order are the same.
        dialog.setNameFilters(openDialogFilters());
        auto* preview = new PicturePreview(&dialog);
        // The preview goes into a new column right of the existing ones and spans the rows. This
        // relies on Qt's dialog using a grid layout, hence the checked cast.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        }
        QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                         &PicturePreview::showPicture);
        if (const QString folder = rememberedFolder(DialogFolder::AddFiles); !folder.isEmpty()) {
            dialog.setDirectory(folder);
        }
    }
    QFileDialog& dialog = *pictureDialog_;
    // The dialog is reused, so the filter picked last time would still be set; each opening goes
    // back to the first one.
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    rememberFolder(DialogFolder::AddFiles, dialog.directory().absolutePath());
    return dialog.selectedFiles();
}

QStringList QtPrompts::askFolders(const QString& startFolder) {
    QFileDialog dialog(parent(), QStringLiteral("Select folder:"));
    // Qt's own dialog, because only it lets several folders be chosen at once.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (!startFolder.isEmpty()) {
        dialog.setDirectory(startFolder);
        dialog.selectFile(startFolder);
    }
    // Directory mode sets the views to single selection, so this must come after setFileMode. The
    // views are found by the object names Qt gives them; if those do not match, only one folder
    // can be selected.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
        if (view->objectName() == QLatin1String("listView") ||
            view->objectName() == QLatin1String("treeView")) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    QStringList folders;
    for (const QString& folder : dialog.selectedFiles()) {
        // Entries that are not existing folders are dropped, so even an accepted dialog can return
        // an empty list.
        if (QFileInfo(folder).isDir()) {
            folders << folder;
        }
    }
    return folders;
}

bool QtPrompts::askYesNo(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parent());
    box.setTextFormat(Qt::PlainText);
    // No is the default button: Enter pressed by habit starts nothing.
    box.setDefaultButton(QMessageBox::No);
    // Escape counts as No as well, since No is the box's only rejecting button.
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::beep() {
    QApplication::beep();
}

} // namespace plexmont
