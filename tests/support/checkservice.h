#pragma once

#include "services/check/updatecheck.h"

#include <QString>
#include <memory>
#include <string>

namespace plexmont::test {

// The maker's update-check service, played by a plain HTTP server on loopback that answers
// "php/check2.php" with a set text. The secure attempt reaches the same port, fails its
// handshake, and the plain attempt gets the answer.
class CheckService {
public:
    CheckService();
    ~CheckService();

    // "127.0.0.1:PORT"
    QString host() const;
    void answer(const std::string& text);
    // Requests that have arrived, answered or not.
    int requests() const;
    // Until releaseAnswers, requests wait for their answer (at most a minute), so that a test
    // can act while a check waits for the network.
    void holdAnswers();
    void releaseAnswers();
    std::string lastBody() const;

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

// The environment of a check run against this service: the running program is version 2.1,
// its settings live in settingsFile. The day and the message box are the caller's.
CheckEnvironment checkEnvironmentFor(const CheckService& service, const QString& settingsFile);

// An answer of the check with the given version, result and important message.
std::string checkAnswer(const std::string& version, const std::string& result = "1",
                        const std::string& important = "");

} // namespace plexmont::test
