#pragma once

#include "compose/job/combinejob.h"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace plexmont {

// The settings panel below the list: the layout (vertical, horizontal or a grid), how the
// pictures are brought to a common size, the pictures per row of a grid, shown only with the
// grid, and the space between the pictures.
class LayoutPanel : public QWidget {
    Q_OBJECT

public:
    explicit LayoutPanel(QWidget* parent = nullptr);

    // The checked layout; none before the panel has one checked.
    std::optional<LayoutMode> layout() const;
    // Checks the layout's button without a click: changed() is not emitted.
    void chooseLayout(LayoutMode mode);
    std::int64_t picturesPerRow() const;
    void setPicturesPerRow(std::int64_t count);
    std::int64_t gap() const;
    void setGap(std::int64_t pixels);
    // How the pictures are brought to a common size; the number of pixels shows only with Pixels.
    ScaleChoice scale() const;
    void setScale(ScaleChoice choice);
    // The layout, pictures per row, space and common size; the background is the Background
    // menu's.
    JoinOptions options() const;
    // Sets them as the setters above do; a layout of none leaves the checked one.
    void setOptions(const JoinOptions& options);

signals:
    // A layout button was clicked, or the pictures per row or the space changed.
    void changed();

private:
    struct LayoutButton {
        LayoutMode mode;
        QRadioButton* button;
    };

    void showPerRow();
    void showScalePixels();

    std::vector<LayoutButton> layoutButtons_; // in the order of the layout's words
    QLabel* perRowLabel_ = nullptr;
    QSpinBox* perRowBox_ = nullptr;
    QSpinBox* spaceBox_ = nullptr;
    QComboBox* scaleBox_ = nullptr;
    QSpinBox* scalePixelsBox_ = nullptr;
};

} // namespace plexmont
