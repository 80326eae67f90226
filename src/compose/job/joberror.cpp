/*
 * Keeps a job's finished sentence as UTF-8 in the exception's what(), and words the failures that
 * come without one.
 */
#include "compose/job/joberror.h"

#include <new>

namespace plexmont {

JobError::JobError(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}

QString JobError::sentence() const {
    return QString::fromStdString(what());
}

QString notEnoughMemoryToJoin() {
    return QStringLiteral("There is not enough memory to join the pictures.");
}

QString unwordedFailure(const std::exception& error) {
    // Also matches types derived from bad_alloc, such as std::bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return notEnoughMemoryToJoin();
    }
    // A foreign what() is read in the locale's encoding, unlike a JobError's UTF-8.
    return QStringLiteral("The pictures could not be combined: an unexpected error occurred (") +
           QString::fromLocal8Bit(error.what()) + QStringLiteral(").");
}

} // namespace plexmont
