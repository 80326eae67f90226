#pragma once

#include "services/check/postrequest.h"

#include <QString>
#include <variant>

namespace plexmont {

enum class FeedbackOpinion { None, Like, Dislike };

// What the user put into the feedback form, as the controls hold it.
struct FeedbackInput {
    FeedbackOpinion opinion = FeedbackOpinion::None;
    QString text;  // lines end in "\n"
    QString email; // may be empty
};

// Why the input is not sent: a text with nothing in it, or an address that is no address.
enum class FeedbackRefusal { EmptyText, InvalidEmail };

// The fields of the feedback post in their order: "cmd=feedback", "appname=" appCaption,
// "version=" shortVersion, "feedback=" the opinion's line and the text, and "email=" when an
// address is given. Both the text and the address lose white space and control characters at
// their ends; the text's lines end in CR LF. An empty text is refused before the address is
// looked at.
std::variant<FieldList, FeedbackRefusal>
composeFeedback(const FeedbackInput& input, const QString& appCaption, const QString& shortVersion);

// The service's answer to a feedback post counts as received when its lines, joined again and
// trimmed, are exactly "OK".
bool feedbackAccepted(const QString& answer);

} // namespace plexmont
