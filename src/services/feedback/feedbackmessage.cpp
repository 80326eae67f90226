/*
 * Turns what the user typed into the fields of a feedback post and judges the service's reply.
 * composeFeedback cleans both inputs and returns either the field list or the first reason for
 * refusal; feedbackAccepted applies the same trimming to the answer. Nothing here keeps state or
 * sends anything.
 */
#include "services/feedback/feedbackmessage.h"

#include "services/check/answer.h"
#include "services/feedback/isvalidemail.h"

namespace plexmont {

namespace {

// White space and control characters at both ends go, as the user never means them.
QString trimBlanksAndControls(const QString& text) {
    const auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    // The kept range runs from begin up to, but not including, end: a tab, "Hi" and a line feed
    // start as 0 to 4 and finish as 1 to 3. Text made of blanks alone stops with begin equal to
    // end, which gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString opinionLine(FeedbackOpinion opinion) {
    switch (opinion) {
    case FeedbackOpinion::Like:
        return QStringLiteral("I like it!\r");
    case FeedbackOpinion::Dislike:
        return QStringLiteral("I dislike it!\r");
    case FeedbackOpinion::None:
        break;
    }
    return {};
}

} // namespace

std::variant<FieldList, FeedbackRefusal> composeFeedback(const FeedbackInput& input,
                                                         const QString& appCaption,
                                                         const QString& shortVersion) {
    QString text = input.text;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text = trimBlanksAndControls(text);
    if (text.isEmpty()) {
        return FeedbackRefusal::EmptyText;
    }
    const QString email = trimBlanksAndControls(input.email);
    if (!email.isEmpty() && !isValidEmail(email)) {
        return FeedbackRefusal::InvalidEmail;
    }
    // The opinion joins the text only after the empty check, so a choice without any words is
    // still refused.
    FieldList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + appCaption,
                     QStringLiteral("version=") + shortVersion,
                     QStringLiteral("feedback=") + opinionLine(input.opinion) + text};
    if (!email.isEmpty()) {
        fields << QStringLiteral("email=") + email;
    }
    return fields;
}

bool feedbackAccepted(const QString& answer) {
    // The comparison is case-sensitive, and any further non-blank line in the joined text makes it
    // fail.
    return trimBlanksAndControls(answerLines(answer).join(QLatin1Char('\n'))) ==
           QLatin1String("OK");
}

} // namespace plexmont
