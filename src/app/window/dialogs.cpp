/*
 * Puts the program's messages and questions to the user through Qt's dialogs and turns the answers
 * into plain values. The dialogs block until they are closed, and a cancelled question gives an
 * empty optional or list. The last save path is the one value kept here from call to call.
 */
#include "dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace plexmont {

void QtDialogs::showMessage(QWidget* parent, const QString& text, const QString& title,
                            MessageIcon icon) {
    // Message texts break lines with carriage returns; a label shows only line feeds.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon == MessageIcon::Error     ? QMessageBox::Critical
                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                   : QMessageBox::Information,
                    title, shown, QMessageBox::Ok, parent);
    // Without this Qt guesses the format, and a text that looks like HTML, perhaps through a file
    // name in it, would be shown as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<QString> QtDialogs::askSavePath(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        {QStringLiteral("PNG Image (*.png)"), QStringLiteral("JPEG Image (*.jpg)"),
         QStringLiteral("TIFF Image (*.tif)"), QStringLiteral("GIF Image (*.gif)"),
         QStringLiteral("BMP Image (*.bmp)"), QStringLiteral("WEBP Image (*.webp)")});
    // Completes a name typed without an extension: out becomes out.png.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (!lastSavePath_.isEmpty()) {
        dialog.selectFile(lastSavePath_);
    }
    // The second test protects constFirst, which needs a list that is not empty. Returning here
    // also keeps the earlier lastSavePath_ after a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    lastSavePath_ = dialog.selectedFiles().constFirst();
    return lastSavePath_;
}

std::optional<std::uint32_t> QtDialogs::askColor(QWidget* parent, std::uint32_t initial) {
    // Red is the lowest byte: 0x00FF8040 gives red 64, green 128 and blue 255. The top byte is
    // ignored here and is zero in the result.
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(start, parent);
    // A cancelled colour dialog returns an invalid colour.
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(chosen.red()) |
           (static_cast<std::uint32_t>(chosen.green()) << 8) |
           (static_cast<std::uint32_t>(chosen.blue()) << 16);
}

QStringList QtDialogs::askPictureFiles(QWidget* parent) {
    // Two semicolons separate the filters. The first one is preselected and covers the extensions
    // of all the others.
    return QFileDialog::getOpenFileNames(
        parent, QString(), QString(),
        // The platform's dialog separates patterns by blanks where the list's own notation uses
        // semicolons; names and order are the same.
        QStringLiteral("All (*.gif *.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;"
                       "GIF Image (*.gif);;Portable Network Graphics (*.png);;"
                       "JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;"
                       "TIFF Images (*.tif);;TIFF Images (*.tiff);;Web Picture Format (*.webp)"));
}

void QtDialogs::beep() {
    QApplication::beep();
}

} // namespace plexmont
