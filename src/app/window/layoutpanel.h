#pragma once

#include "compose/job/combinejob.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QRadioButton;
class QSpinBox;

namespace plexmont {

// The settings panel below the list: the layout (vertical, horizontal or a grid), the pictures
// per row of a grid, shown only with the grid, and the space between the pictures.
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

signals:
    // A layout button was clicked, or the pictures per row or the space changed.
    void changed();

private:
    struct LayoutButton {
        LayoutMode mode;
        QRadioButton* button;
    };

    void showPerRow();

    std::array<LayoutButton, 3> layoutButtons_{};
    QLabel* perRowLabel_ = nullptr;
    QSpinBox* perRowBox_ = nullptr;
    QSpinBox* spaceBox_ = nullptr;
};

} // namespace plexmont
