#pragma once

#include "app/window/rememberedchoices.h"
#include "platform/prompts.h"

#include <QFileDialog>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace plexmont {

// The desktop's message boxes and dialogs. Each one belongs to the modal window that is open
// (the feedback form, the about box), else to the owner, the main window.
class QtPrompts : public Prompts {
public:
    QtPrompts();
    ~QtPrompts() override;

    void setOwner(QWidget* owner) { owner_ = owner; }
    // Add Files and the save dialog open where they were left at the last run, kept in the
    // settings that this opens.
    void rememberFoldersIn(std::function<std::unique_ptr<QSettings>()> openSettings) {
        openSettings_ = std::move(openSettings);
    }

    void showMessage(const QString& text, const QString& title, MessageIcon icon) override;
    void beep() override;
    std::optional<QString> askSavePath() override;
    std::optional<std::uint32_t> askColor(std::uint32_t initial) override;
    QStringList askPictureFiles() override;
    QStringList askFolders(const QString& startFolder) override;
    bool askYesNo(const QString& text, const QString& title) override;

private:
    QWidget* parent() const;
    // The remembered folder of that dialog when it still exists, else nothing.
    QString rememberedFolder(DialogFolder dialog) const;
    void rememberFolder(DialogFolder dialog, const QString& folder) const;

    QPointer<QWidget> owner_;
    // "Add Files" uses one dialog for the life of the window, so it opens where it was left. The
    // window owns it; this only forgets it when the window goes first.
    QPointer<QFileDialog> pictureDialog_;
    // The save dialog offers the last chosen name again.
    QString lastSavePath_;
    std::function<std::unique_ptr<QSettings>()> openSettings_;
};

} // namespace plexmont
