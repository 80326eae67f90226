#include "compose/job/outputsaver.h"

#include "picture/codecs/codecerror.h"
#include "picture/codecs/picturewriter.h"
#include "picture/pictureformats.h"
#include "platform/filemessages.h"
#include "platform/jobhold.h"
#include "platform/replacingfile.h"
#include "platform/windowservices.h"

#include <algorithm>
#include <new>

namespace plexmont {

OutputSaver::OutputSaver(WindowServices& window, int workers, const JoinOptions& options)
    : window_(window), workers_(std::max(1, workers)), options_(options) {}

bool OutputSaver::saveJoined(const RowSource& rows, const QString& path) {
    const PictureWriter writer = outputWriterFor(path);
    window_.setProgressText(QStringLiteral("Saving, please wait..."));
    window_.processEvents();
    // The writer writes a new file of the saver's; its failure is told with the output's name as
    // the user knows it.
    try {
        ReplacingFile file(path);
        writePictureFile(writer, rows, file.temporaryPath(),
                         WriteSettings{.workers = workers_,
                                       .quality = options_.quality,
                                       .progress = progressShown(),
                                       .chroma = options_.chroma,
                                       .lossless = options_.lossless});
        file.commit();
        return true;
    } catch (const CodecError& error) {
        showError(error.sentence(path));
    } catch (const std::bad_alloc&) {
        showError(QStringLiteral("There is not enough memory to save ") + quoted(path) +
                  QStringLiteral("."));
    } catch (const std::exception& error) { // the new file's own failures, a picture's rows
        showError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void OutputSaver::showError(const QString& text) {
    window_.prompts().showMessage(text, QStringLiteral("ERROR"), MessageIcon::Error);
}

// Large pictures take seconds to write: the bar follows the rows and the window answers (a
// Cancel among its events ends the save at the next band).
RowProgress OutputSaver::progressShown() {
    return [this](std::int64_t rowsDone, std::int64_t rows) {
        window_.setProgressValue(rowsDone, rows);
        window_.processEvents();
        holdAt(JobStep::Writing, [this] { window_.processEvents(); });
    };
}

} // namespace plexmont
