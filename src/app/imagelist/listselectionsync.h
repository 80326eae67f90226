#pragma once

#include "app/imagelist/imagelistmodel.h"

#include <QItemSelection>
#include <QObject>
#include <QPointer>

class QItemSelectionModel;

namespace plexmont {

// Keeps a view's QItemSelectionModel and the model's Selected flags in step: what the user
// selects sets the flags, and after each command the flags go to the selection model as runs of
// rows in one select() call. Scroll requests make the row current, which a view with auto-scroll
// brings into view.
class ListSelectionSync : public QObject {
    Q_OBJECT

public:
    // The selection model must belong to this model; raises std::invalid_argument otherwise.
    ListSelectionSync(ImageListModel& model, QItemSelectionModel& selection,
                      QObject* parent = nullptr);

    // Puts the flags into the selection model.
    void push();

private:
    void takeUserSelection(const QItemSelection& selected, const QItemSelection& deselected);
    void makeCurrent(int row);

    ImageListModel& model_;
    QPointer<QItemSelectionModel> selection_;
    bool pushing_ = false;
};

} // namespace plexmont
