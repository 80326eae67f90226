#pragma once

#include <QWidget>
#include <cstdint>

class QProgressBar;
class QPushButton;

namespace plexmont {

// The status bar's sign of long work: a progress bar and a Cancel button, shown only while work
// goes on. Cancel asks the work to stop; the work itself decides where it can.
class WorkProgress : public QWidget {
    Q_OBJECT

public:
    explicit WorkProgress(QWidget* parent = nullptr);

    // done of total steps; total 0 shows work without a measure.
    void setValue(std::int64_t done, std::int64_t total);

signals:
    void cancelClicked();

private:
    QProgressBar* bar_;
    QPushButton* cancelButton_;
};

} // namespace plexmont
