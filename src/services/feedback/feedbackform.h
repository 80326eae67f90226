#pragma once

#include "platform/windowservices.h"
#include "services/check/postrequest.h"

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace plexmont {

// The message boxes and the beep of the feedback form; the main window answers them with real
// boxes, tests record them.
class FeedbackPrompts {
public:
    virtual ~FeedbackPrompts() = default;
    // A box with one OK button. Line breaks in text are carriage returns.
    virtual void showMessage(QWidget* parent, const QString& text, const QString& title,
                             MessageIcon icon) = 0;
    virtual void beep() = 0;
};

// QMessageBox and the desktop's beep.
class MessageBoxPrompts : public FeedbackPrompts {
public:
    void showMessage(QWidget* parent, const QString& text, const QString& title,
                     MessageIcon icon) override;
    void beep() override;
};

// The service's answer to a feedback post counts as received when its lines, joined again and
// trimmed, are exactly "OK".
bool FeedbackAccepted(const QString& answer);

// The small modal window in which the user says whether they like the program, writes a text and
// may leave an e-mail address; Send posts it to the maker's service. Each use creates a new form;
// it deletes itself when it closes.
//
// The controls carry the object names Panel3, Panel4 ("I like it!"), Image1, Panel5 ("I dislike
// it!"), Image2, Label1, Label2, Memo1, Panel1, Label3, Edit1, Panel2 and BitBtn1 (Send).
class TFeedbackForm : public QDialog {
    Q_OBJECT

public:
    // The post goes to serviceHost (with the ports of options) as "appname=" appCaption and
    // "version=" shortVersion; the time-out of options is replaced by the form's own 3,000 ms.
    // prompts must outlive the form.
    TFeedbackForm(const QString& productName, const QString& appCaption,
                  const QString& shortVersion, const QString& serviceHost,
                  const RequestOptions& options, FeedbackPrompts& prompts,
                  QWidget* parent = nullptr);
    ~TFeedbackForm() override;

    bool likeChosen() const { return likeChosen_; }
    bool dislikeChosen() const { return dislikeChosen_; }

    static constexpr int TimeoutMs = 3000;
    static constexpr int MaxTextLength = 10000;
    static constexpr int MaxEmailLength = 100;

public slots:
    // Validates the input and posts it; closes the form when the service received it.
    void bitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void image1MouseDown(Qt::MouseButton button);
    void image2MouseDown(Qt::MouseButton button);
    void showChoice(QFrame* panel, bool chosen);
    void limitMemoLength();

    QString appCaption_;
    QString shortVersion_;
    QString serviceHost_;
    RequestOptions options_;
    FeedbackPrompts& prompts_;
    bool likeChosen_ = false;
    bool dislikeChosen_ = false;

    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel5 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

} // namespace plexmont
