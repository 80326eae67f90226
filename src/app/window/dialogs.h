#pragma once

#include "platform/windowservices.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace plexmont {

// The main window's dialogs, message boxes and beep, behind one interface so that tests can
// answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(QWidget* parent, const QString& text, const QString& title,
                             MessageIcon icon) = 0;
    // The combine job's output file; nothing when cancelled.
    virtual std::optional<QString> askSavePath(QWidget* parent) = 0;
    // A colour 0x00BBGGRR starting from initial; nothing when cancelled.
    virtual std::optional<std::uint32_t> askColor(QWidget* parent, std::uint32_t initial) = 0;
    // Pictures to add; empty when cancelled.
    virtual QStringList askPictureFiles(QWidget* parent) = 0;
    // Folders to add, opening in startFolder when it is set; empty when cancelled.
    virtual QStringList askFolders(QWidget* parent, const QString& startFolder) = 0;
    virtual void beep() = 0;
};

// The real dialogs of the desktop.
class QtDialogs : public Dialogs {
public:
    QtDialogs();
    ~QtDialogs() override;

    void showMessage(QWidget* parent, const QString& text, const QString& title,
                     MessageIcon icon) override;
    std::optional<QString> askSavePath(QWidget* parent) override;
    std::optional<std::uint32_t> askColor(QWidget* parent, std::uint32_t initial) override;
    QStringList askPictureFiles(QWidget* parent) override;
    QStringList askFolders(QWidget* parent, const QString& startFolder) override;
    void beep() override;

private:
    // "Add Files" uses one dialog for the life of the window, so it opens where it was left.
    std::unique_ptr<QFileDialog> pictureDialog_;
    // The save dialog offers the last chosen name again.
    QString lastSavePath_;
};

} // namespace plexmont
