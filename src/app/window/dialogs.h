#pragma once

#include "windowservices.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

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
    virtual void beep() = 0;
};

// The real dialogs of the desktop.
class QtDialogs : public Dialogs {
public:
    void showMessage(QWidget* parent, const QString& text, const QString& title,
                     MessageIcon icon) override;
    std::optional<QString> askSavePath(QWidget* parent) override;
    std::optional<std::uint32_t> askColor(QWidget* parent, std::uint32_t initial) override;
    QStringList askPictureFiles(QWidget* parent) override;
    void beep() override;

private:
    // The save dialog offers the last chosen name again.
    QString lastSavePath_;
};

} // namespace plexmont
