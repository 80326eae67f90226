#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace plexmont {

enum class MessageIcon { Error, Warning, Information };

enum class CursorShape { Default, AppStarting };

// What the composing code asks of the window that hosts it: the main window, the command-line
// program and the tests each answer these in their own way.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // The second panel of the status bar.
    virtual void setProgressText(const QString& text) = 0;
    virtual void setCursor(CursorShape shape) = 0;
    // Lets the window repaint and take input in the middle of a long job.
    virtual void processEvents() = 0;
    virtual void beep() = 0;
    // A box with one OK button.
    virtual void showMessage(const QString& text, const QString& title, MessageIcon icon) = 0;
    // The output file of a combine job; nothing when the user cancels.
    virtual std::optional<QString> askSavePath() = 0;
    // A colour 0x00BBGGRR, starting from initial; nothing when the user cancels.
    virtual std::optional<std::uint32_t> askColor(std::uint32_t initial) = 0;
};

} // namespace plexmont
