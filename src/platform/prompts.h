#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace plexmont {

enum class MessageIcon { Error, Warning, Information };

// Every message box, question and beep of the program goes through this one interface: the
// program answers with the desktop's dialogs, the command line with its console, the tests with
// a recording fake.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A box with one OK button.
    virtual void showMessage(const QString& text, const QString& title, MessageIcon icon) = 0;
    virtual void beep() = 0;
    // The output file of a combine job; nothing when the user cancels.
    virtual std::optional<QString> askSavePath() = 0;
    // A colour 0x00BBGGRR, starting from initial; nothing when the user cancels.
    virtual std::optional<std::uint32_t> askColor(std::uint32_t initial) = 0;
    // Pictures to add; empty when cancelled.
    virtual QStringList askPictureFiles() = 0;
    // Folders to add, opening in startFolder when it is set; empty when cancelled.
    virtual QStringList askFolders(const QString& startFolder) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& title) = 0;
};

} // namespace plexmont
