/*
 * Builds a row of layout, scale, per-row and gap controls from the option declarations, which
 * supply their words, labels, object names and ranges. The widgets themselves hold the choices:
 * options() reads them at the moment of the call, and setOptions() spreads a JoinOptions over the
 * setters. An edit travels from a widget's signal to changed(); a new layout or scale mode first
 * shows or hides the boxes that depend on it.
 */
#include "app/window/layoutpanel.h"

#include "compose/options/optionschema.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace plexmont {

namespace {

// Where the Pixels box starts before the user or the remembered choices set it.
constexpr int FirstScalePixels = 1000;

QString name(const char* objectName) {
    return QString::fromLatin1(objectName);
}

// A number box of the option's control, with its range and its default.
QSpinBox* numberBox(const OptionDeclaration& option, const WindowControl& control,
                    std::int64_t value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name(control.name));
    // The range has to come before the value, because QSpinBox clamps to the range in force: under
    // its default maximum of 99, a start of 1000 would become 99.
    box->setRange(static_cast<int>(option.range.lowest), static_cast<int>(option.range.highest));
    box->setValue(static_cast<int>(value));
    if (control.toolTip) {
        box->setToolTip(LayoutPanel::tr(control.toolTip));
    }
    return box;
}

QLabel* controlLabel(const WindowControl& control, QWidget* parent) {
    auto* label = new QLabel(LayoutPanel::tr(control.label), parent);
    if (control.labelName) {
        label->setObjectName(name(control.labelName));
    }
    return label;
}

} // namespace

LayoutPanel::LayoutPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsPanel"));
    setFixedHeight(33);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    // A default-constructed JoinOptions gives the controls their starting values, so the panel and
    // the options type share one set of defaults.
    const JoinOptions defaults;

    const OptionDeclaration& layout = optionDeclaration(OptionId::Layout);
    for (const OptionWord& word : layout.words) {
        auto* button = new QRadioButton(tr(word.label), this);
        button->setObjectName(name(word.control));
        // Defaults without a layout check the Vertical button.
        button->setChecked(static_cast<int>(defaults.layout.value_or(LayoutMode::Vertical)) ==
                           word.value);
        layoutButtons_.push_back({static_cast<LayoutMode>(word.value), button});
        row->addWidget(button);
        // clicked, unlike toggled, stays silent on setChecked() and fires once per click, not also
        // for the button that loses its check.
        connect(button, &QRadioButton::clicked, this, [this] {
            showPerRow();
            emit changed();
        });
    }

    row->addSpacing(12);
    const OptionDeclaration& scale = optionDeclaration(OptionId::Scale);
    QLabel* scaleLabel = controlLabel(scale.control, this);
    row->addWidget(scaleLabel);
    scaleBox_ = new QComboBox(this);
    scaleBox_->setObjectName(name(scale.control.name));
    for (const OptionWord& word : scale.words) {
        // The mode's number travels as item data, so lookups by findData() don't depend on the
        // order of the words.
        scaleBox_->addItem(tr(word.label), word.value);
    }
    scaleBox_->setCurrentIndex(scaleBox_->findData(static_cast<int>(defaults.scale.mode)));
    scaleBox_->setToolTip(tr(scale.control.toolTip));
    scaleLabel->setBuddy(scaleBox_);
    row->addWidget(scaleBox_);
    scalePixelsBox_ = numberBox(scale, scale.detailControl, FirstScalePixels, this);
    scalePixelsBox_->hide();
    row->addWidget(scalePixelsBox_);
    // Connected only now because filling the box already changes its index, and showScalePixels()
    // needs scalePixelsBox_ to exist.
    connect(scaleBox_, &QComboBox::currentIndexChanged, this, [this] {
        showScalePixels();
        emit changed();
    });
    connect(scalePixelsBox_, &QSpinBox::valueChanged, this, &LayoutPanel::changed);

    const OptionDeclaration& perRow = optionDeclaration(OptionId::PerRow);
    perRowLabel_ = controlLabel(perRow.control, this);
    perRowLabel_->hide();
    row->addWidget(perRowLabel_);
    perRowBox_ = numberBox(perRow, perRow.control, defaults.perRow, this);
    perRowBox_->hide();
    perRowLabel_->setBuddy(perRowBox_);
    row->addWidget(perRowBox_);
    connect(perRowBox_, &QSpinBox::valueChanged, this, &LayoutPanel::changed);

    row->addSpacing(12);
    const OptionDeclaration& gap = optionDeclaration(OptionId::Gap);
    QLabel* spaceLabel = controlLabel(gap.control, this);
    row->addWidget(spaceLabel);
    spaceBox_ = numberBox(gap, gap.control, defaults.gap, this);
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

// The buttons share a parent, so Qt unchecks the others. A mode without a button leaves the check
// where it was.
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

// An int count outside the option's range ends at the nearest bound; a real change emits
// changed().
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
    const auto mode = static_cast<ScaleChoice::Mode>(scaleBox_->currentData().toInt());
    // The hidden box keeps its number, but other modes report 0: with 1000 in the box, only Pixels
    // returns 1000.
    return {mode, mode == ScaleChoice::Mode::Pixels ? scalePixelsBox_->value() : 0};
}

void LayoutPanel::setScale(ScaleChoice choice) {
    // The number goes in before the mode, so a slot on changed() doesn't see Pixels with the
    // previous number. Other modes leave the box's number for a later return to Pixels.
    if (choice.mode == ScaleChoice::Mode::Pixels) {
        scalePixelsBox_->setValue(static_cast<int>(choice.pixels));
    }
    scaleBox_->setCurrentIndex(scaleBox_->findData(static_cast<int>(choice.mode)));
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

void LayoutPanel::setOptions(const JoinOptions& options) {
    if (options.layout) {
        chooseLayout(*options.layout);
    }
    setPicturesPerRow(options.perRow);
    setGap(options.gap);
    setScale(options.scale);
}

void LayoutPanel::showScalePixels() {
    scalePixelsBox_->setVisible(scale().mode == ScaleChoice::Mode::Pixels);
}

void LayoutPanel::showPerRow() {
    // With no button checked, the empty optional compares unequal to Grid and both widgets are
    // hidden.
    const bool grid = layout() == LayoutMode::Grid;
    perRowLabel_->setVisible(grid);
    perRowBox_->setVisible(grid);
}

} // namespace plexmont
