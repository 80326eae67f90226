/*
 * Builds the bar and its Cancel button and maps 64-bit counts onto the bar's int range. A click is
 * only passed on as cancelClicked; nothing here stops the work or hides the widget. Each setValue
 * call sets the range anew, so the total may change between calls.
 */
#include "app/window/workprogress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace plexmont {

namespace {

// The bar counts in an int; long counts are scaled down to this many steps.
constexpr std::int64_t BarSteps = 10'000;

} // namespace

WorkProgress::WorkProgress(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), cancelButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("workProgress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setFixedWidth(180);
    bar_->setTextVisible(false);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setText(tr("Cancel"));
    cancelButton_->setToolTip(tr("Stop this work"));
    layout->addWidget(bar_);
    layout->addWidget(cancelButton_);
    connect(cancelButton_, &QPushButton::clicked, this, &WorkProgress::cancelClicked);
}

void WorkProgress::setValue(std::int64_t done, std::int64_t total) {
    if (total <= 0) {
        // An equal minimum and maximum of 0 makes QProgressBar show its moving busy sign instead
        // of a share.
        bar_->setRange(0, 0);
        return;
    }
    const std::int64_t clamped = std::clamp<std::int64_t>(done, 0, total);
    // Totals up to 10,000 keep their own steps. For 5,000,000 of 20,000,000 there are 10,000 steps
    // and the value is 5,000,000 * 10,000 / 20,000,000 = 2,500.
    const std::int64_t steps = std::min(total, BarSteps);
    bar_->setRange(0, static_cast<int>(steps));
    bar_->setValue(static_cast<int>(clamped * steps / total));
}

} // namespace plexmont
