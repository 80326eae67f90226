#pragma once

#include "platform/prompts.h"
#include "services/check/postrequest.h"
#include "services/feedback/feedbackmessage.h"

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace plexmont {

// The small modal window in which the user says whether they like the program, writes a text and
// may leave an e-mail address; Send posts it to the maker's service. Each use creates a new form;
// it deletes itself when it closes.
//
// The controls carry the object names choicesPanel, likePanel ("I like it!"), likeFace,
// dislikePanel ("I dislike it!"), dislikeFace, heading, question, messageEdit, emailPanel,
// emailLabel, emailEdit, buttonPanel and sendButton (Send).
class FeedbackForm : public QDialog {
    Q_OBJECT

public:
    // The post goes to serviceHost (with the ports of options) as "appname=" appCaption and
    // "version=" shortVersion; the time-out of options is replaced by the form's own 3,000 ms.
    // prompts must outlive the form.
    FeedbackForm(const QString& productName, const QString& appCaption, const QString& shortVersion,
                 const QString& serviceHost, const RequestOptions& options, Prompts& prompts,
                 QWidget* parent = nullptr);
    ~FeedbackForm() override;

    bool likeChosen() const { return likeChosen_; }
    bool dislikeChosen() const { return dislikeChosen_; }

    static constexpr int TimeoutMs = 3000;
    static constexpr int MaxTextLength = 10000;
    static constexpr int MaxEmailLength = 100;

public slots:
    // Posts the input unless it is refused (see composeFeedback); closes the form when the
    // service received it.
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void likePressed(Qt::MouseButton button);
    void dislikePressed(Qt::MouseButton button);
    void showChoice(QFrame* panel, bool chosen);
    void limitMessageLength();

    QString appCaption_;
    QString shortVersion_;
    QString serviceHost_;
    RequestOptions options_;
    Prompts& prompts_;
    bool likeChosen_ = false;
    bool dislikeChosen_ = false;

    QFrame* choicesPanel_ = nullptr;
    QFrame* likePanel_ = nullptr;
    QLabel* likeFace_ = nullptr;
    QFrame* dislikePanel_ = nullptr;
    QLabel* dislikeFace_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* question_ = nullptr;
    QPlainTextEdit* messageEdit_ = nullptr;
    QFrame* emailPanel_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QLineEdit* emailEdit_ = nullptr;
    QFrame* buttonPanel_ = nullptr;
    QPushButton* sendButton_ = nullptr;
};

} // namespace plexmont
