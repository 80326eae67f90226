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

// Window services that remember everything the code under test showed, and answer the dialogs
// from scripted replies (an empty queue answers "cancelled").
class RecordingWindow : public WindowServices {
public:
    void setProgressText(const QString& text) override;
    void setCursor(CursorShape shape) override;
    void processEvents() override { ++eventPumps; }
    void beep() override;
    void showMessage(const QString& text, const QString& title, MessageIcon icon) override;
    std::optional<QString> askSavePath() override;
    std::optional<std::uint32_t> askColor(std::uint32_t initial) override;

    QStringList progressTexts;
    CursorShape cursor = CursorShape::Default;
    std::vector<CursorShape> cursorChanges;
    int eventPumps = 0;
    int beeps = 0;
    std::vector<ShownMessage> messages;
    // Every event in order, as "progress: ...", "cursor: ...", "beep", "message: ...".
    QStringList events;

    // An empty text answers "cancelled".
    std::deque<QString> saveAnswers;
    std::deque<std::optional<std::uint32_t>> colorAnswers;
    std::vector<std::uint32_t> colorDialogPresets;
};

} // namespace plexmont::test
