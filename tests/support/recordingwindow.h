#pragma once

#include "platform/windowservices.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace plexmont::test {

struct ShownMessage {
    QString text;
    QString title;
    MessageIcon icon;
};

// Prompts that remember every box, question and beep of the code under test, and answer the
// questions from scripted replies (an empty queue answers "cancelled").
class RecordingPrompts : public Prompts {
public:
    void showMessage(const QString& text, const QString& title, MessageIcon icon) override;
    void beep() override;
    std::optional<QString> askSavePath() override;
    std::optional<std::uint32_t> askColor(std::uint32_t initial) override;
    QStringList askPictureFiles() override;
    QStringList askFolders(const QString& startFolder) override;
    bool askYesNo(const QString& text, const QString& title) override;

    int beeps = 0;
    std::vector<ShownMessage> messages;
    // Every event in order, as "progress: ...", "cursor: ...", "beep", "message: TITLE: TEXT",
    // "save dialog", "colour dialog", "open dialog", "folder dialog", "question: TITLE: TEXT".
    QStringList events;

    // An empty text answers "cancelled".
    std::deque<QString> saveAnswers;
    std::deque<std::optional<std::uint32_t>> colorAnswers;
    std::vector<std::uint32_t> colorDialogPresets;
    // Given every time the dialog is asked.
    QStringList pictureFileAnswer;
    QStringList folderAnswer;
    QStringList folderStarts;
    // Yes or no for each question in turn; an empty queue answers no.
    std::deque<bool> yesNoAnswers;
    QStringList questions;
};

// A host window that records its status texts and cursor as well.
class RecordingWindow : public WindowServices, public RecordingPrompts {
public:
    void setProgressText(const QString& text) override;
    void setCursor(CursorShape shape) override;
    void processEvents() override { ++eventPumps; }
    Prompts& prompts() override { return *this; }

    QStringList progressTexts;
    CursorShape cursor = CursorShape::Default;
    std::vector<CursorShape> cursorChanges;
    int eventPumps = 0;
};

} // namespace plexmont::test
