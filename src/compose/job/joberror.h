#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace plexmont {

// A failure that ends a combine job, in a finished sentence made where the names of the pictures
// and of the output are known: the hosts show it as it is. Whatever else a job lets out (a
// library's exception, a fault of the program's own) is a failure no step worded, which the hosts
// tell in the words of unwordedFailure(), never as a success. A stop is JobStopped, neither.
class JobError : public std::runtime_error {
public:
    explicit JobError(const QString& sentence);

    QString sentence() const;
};

// The sentence of a job that found no memory for a step that has no words of its own.
QString notEnoughMemoryToJoin();

// What a host says of a failure that is no JobError: that the pictures were not combined, with
// the exception's own words.
QString unwordedFailure(const std::exception& error);

} // namespace plexmont
