#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace plexmont {

// The file a PNG save writes: every write checked, and the file removed unless close() succeeded,
// so that a save that fails or is stopped leaves nothing behind. Throws EncoderError with a
// message for the user that names the path.
class PngFileOutput {
public:
    explicit PngFileOutput(const QString& path);
    ~PngFileOutput();
    PngFileOutput(const PngFileOutput&) = delete;
    PngFileOutput& operator=(const PngFileOutput&) = delete;

    void write(const std::uint8_t* bytes, std::size_t size);
    // Closes the file and keeps it.
    void close();

private:
    [[noreturn]] void failed(int error) const;

    QString path_;
    QByteArray name_;
    int fd_ = -1;
    bool kept_ = false;
};

} // namespace plexmont
