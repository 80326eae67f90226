#include "services/feedback/isvalidemail.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <QByteArray>
#include <memory>
#include <pcre2.h>
#include <stdexcept>
#include <string>

namespace plexmont {

namespace {

constexpr char EmailPattern[] = R"(^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$)";

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled on first use; the compiled pattern is read-only afterwards, so threads share it and
// each match brings its own match data.
const pcre2_code* emailCode() {
    static const std::unique_ptr<pcre2_code, CodeDeleter> Code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(EmailPattern),
                                             PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
        if (compiled == nullptr) {
            PCRE2_UCHAR message[256] = {};
            pcre2_get_error_message(error, message, sizeof message);
            throw std::runtime_error("The e-mail pattern does not compile: " +
                                     std::string(reinterpret_cast<const char*>(message)));
        }
        return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
    }();
    return Code.get();
}

} // namespace

bool isValidEmail(const QString& text) {
    const pcre2_code* code = emailCode();
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!match) {
        throw std::bad_alloc();
    }
    // Non-ASCII letters become bytes above 0x7F, which no class of the pattern admits.
    const QByteArray subject = text.toUtf8();
    const int found =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                    static_cast<PCRE2_SIZE>(subject.size()), 0, 0, match.get(), nullptr);
    if (found < 0) {
        return false;
    }
    // "$" also matches before a final line feed; the address must fill the whole text.
    const PCRE2_SIZE* range = pcre2_get_ovector_pointer(match.get());
    return range[0] == 0 && range[1] == static_cast<PCRE2_SIZE>(subject.size());
}

} // namespace plexmont
