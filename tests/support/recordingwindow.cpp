/*
 * Stands in for a window and its dialogs: it notes what the code under test shows or asks and
 * replies from values set beforehand. Status texts, cursor changes and prompts append to one
 * events list, so a test can check their order across both classes. Queued replies are used up
 * from the front, and an empty queue cancels or says no.
 */
#include "recordingwindow.h"

namespace plexmont::test {

void RecordingWindow::setProgressText(const QString& text) {
    progressTexts << text;
    events << "progress: " + text;
}

void RecordingWindow::setCursor(CursorShape shape) {
    cursor = shape;
    cursorChanges.push_back(shape);
    events << (shape == CursorShape::Default ? "cursor: default" : "cursor: app-starting");
}

void RecordingPrompts::beep() {
    ++beeps;
    events << "beep";
}

void RecordingPrompts::showMessage(const QString& text, const QString& title, MessageIcon icon) {
    messages.push_back({text, title, icon});
    events << "message: " + title + ": " + text;
}

std::optional<QString> RecordingPrompts::askSavePath() {
    events << "save dialog";
    // An empty queue and a queued empty text both end as nullopt, but the queued one is used up.
    const QString answer = saveAnswers.empty() ? QString() : saveAnswers.front();
    if (!saveAnswers.empty()) {
        saveAnswers.pop_front();
    }
    if (answer.isEmpty()) {
        return std::nullopt;
    }
    return answer;
}

std::optional<std::uint32_t> RecordingPrompts::askColor(std::uint32_t initial) {
    colorDialogPresets.push_back(initial);
    events << "colour dialog";
    if (colorAnswers.empty()) {
        return std::nullopt;
    }
    // The entry is itself optional: a queued nullopt cancels this dialog and leaves later answers
    // in line.
    auto answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
}

QStringList RecordingPrompts::askPictureFiles() {
    events << "open dialog";
    return pictureFileAnswer;
}

QStringList RecordingPrompts::askFolders(const QString& startFolder) {
    events << "folder dialog";
    folderStarts << startFolder;
    return folderAnswer;
}

bool RecordingPrompts::askYesNo(const QString& text, const QString& title) {
    events << "question: " + title + ": " + text;
    questions << text;
    if (yesNoAnswers.empty()) {
        return false;
    }
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

} // namespace plexmont::test
