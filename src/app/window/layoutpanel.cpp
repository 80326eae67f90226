#include "app/window/layoutpanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace plexmont {

LayoutPanel::LayoutPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPanel"));
    setFixedHeight(33);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);

    const struct {
        LayoutMode mode;
        const char* name;
        QString text;
    } layouts[] = {{LayoutMode::Vertical, "verticalButton", tr("Merge Vertically")},
                   {LayoutMode::Horizontal, "horizontalButton", tr("Merge Horizontally")},
                   {LayoutMode::Grid, "gridButton", tr("Grid Layout")}};
    static_assert(std::size(layouts) == std::tuple_size_v<decltype(layoutButtons_)>);
    for (std::size_t i = 0; i < layoutButtons_.size(); ++i) {
        auto* button = new QRadioButton(layouts[i].text, this);
        button->setObjectName(QString::fromLatin1(layouts[i].name));
        layoutButtons_[i] = {layouts[i].mode, button};
        row->addWidget(button);
        connect(button, &QRadioButton::clicked, this, [this] {
            showPerRow();
            emit changed();
        });
    }
    layoutButtons_.front().button->setChecked(true);

    row->addSpacing(12);
    auto* scaleLabel = new QLabel(tr("Same size:"), this);
    row->addWidget(scaleLabel);
    scaleBox_ = new QComboBox(this);
    scaleBox_->setObjectName(QStringLiteral("scaleBox"));
    // In the order of ScaleChoice::Mode.
    scaleBox_->addItems({tr("None"), tr("Smallest"), tr("Largest"), tr("Pixels")});
    scaleBox_->setToolTip(tr("Bring the pictures to one width (one height side by side), "
                             "keeping their proportions"));
    scaleLabel->setBuddy(scaleBox_);
    row->addWidget(scaleBox_);
    scalePixelsBox_ = new QSpinBox(this);
    scalePixelsBox_->setObjectName(QStringLiteral("scalePixelsBox"));
    scalePixelsBox_->setRange(1, static_cast<int>(LargestCommonSide));
    scalePixelsBox_->setValue(1000);
    scalePixelsBox_->setToolTip(tr("Pixels"));
    scalePixelsBox_->hide();
    row->addWidget(scalePixelsBox_);
    connect(scaleBox_, &QComboBox::currentIndexChanged, this, [this] {
        showScalePixels();
        emit changed();
    });
    connect(scalePixelsBox_, &QSpinBox::valueChanged, this, &LayoutPanel::changed);

    perRowLabel_ = new QLabel(tr("Pictures per row:"), this);
    perRowLabel_->setObjectName(QStringLiteral("perRowLabel"));
    perRowLabel_->hide();
    row->addWidget(perRowLabel_);
    perRowBox_ = new QSpinBox(this);
    perRowBox_->setObjectName(QStringLiteral("perRowBox"));
    perRowBox_->setRange(1, 999'999'999);
    perRowBox_->setValue(5);
    perRowBox_->setToolTip(tr("Pictures per row"));
    perRowBox_->hide();
    perRowLabel_->setBuddy(perRowBox_);
    row->addWidget(perRowBox_);
    connect(perRowBox_, &QSpinBox::valueChanged, this, &LayoutPanel::changed);

    row->addSpacing(12);
    auto* spaceLabel = new QLabel(tr("Space:"), this);
    row->addWidget(spaceLabel);
    spaceBox_ = new QSpinBox(this);
    spaceBox_->setObjectName(QStringLiteral("spaceBox"));
    spaceBox_->setRange(0, 999'999'999);
    spaceBox_->setValue(0);
    spaceLabel->setBuddy(spaceBox_);
    row->addWidget(spaceBox_);
    connect(spaceBox_, &QSpinBox::valueChanged, this, &LayoutPanel::changed);
    row->addStretch(1);
}

std::optional<LayoutMode> LayoutPanel::layout() const {
    for (const LayoutButton& choice : layoutButtons_) {
        if (choice.button->isChecked()) {
            return choice.mode;
        }
    }
    return std::nullopt;
}

void LayoutPanel::chooseLayout(LayoutMode mode) {
    for (const LayoutButton& choice : layoutButtons_) {
        if (choice.mode == mode) {
            choice.button->setChecked(true);
        }
    }
    showPerRow();
}

std::int64_t LayoutPanel::picturesPerRow() const {
    return perRowBox_->value();
}

void LayoutPanel::setPicturesPerRow(std::int64_t count) {
    perRowBox_->setValue(static_cast<int>(count));
}

std::int64_t LayoutPanel::gap() const {
    return spaceBox_->value();
}

void LayoutPanel::setGap(std::int64_t pixels) {
    spaceBox_->setValue(static_cast<int>(pixels));
}

ScaleChoice LayoutPanel::scale() const {
    const auto mode = static_cast<ScaleChoice::Mode>(scaleBox_->currentIndex());
    return {mode, mode == ScaleChoice::Mode::Pixels ? scalePixelsBox_->value() : 0};
}

void LayoutPanel::setScale(ScaleChoice choice) {
    if (choice.mode == ScaleChoice::Mode::Pixels) {
        scalePixelsBox_->setValue(static_cast<int>(choice.pixels));
    }
    scaleBox_->setCurrentIndex(static_cast<int>(choice.mode));
    showScalePixels();
}

JoinOptions LayoutPanel::options() const {
    JoinOptions options;
    options.layout = layout();
    options.perRow = picturesPerRow();
    options.gap = gap();
    options.scale = scale();
    return options;
}

void LayoutPanel::showScalePixels() {
    scalePixelsBox_->setVisible(scale().mode == ScaleChoice::Mode::Pixels);
}

void LayoutPanel::showPerRow() {
    const bool grid = layout() == LayoutMode::Grid;
    perRowLabel_->setVisible(grid);
    perRowBox_->setVisible(grid);
}

} // namespace plexmont
