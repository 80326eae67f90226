/*
 * Relays selection changes in both directions without letting them echo. The view's
 * selectionChanged goes through takeUserSelection into setRowsSelected, while the list model's
 * selectionFlagsChanged runs push, which rebuilds the selection model from selectedSpans. pushing_
 * is set during that rebuild, so that signals caused by push are not read back as the user's
 * input.
 */
#include "app/imagelist/listselectionsync.h"

#include <QItemSelectionModel>
#include <QScopeGuard>
#include <stdexcept>

namespace plexmont {

ListSelectionSync::ListSelectionSync(ImageListModel& model, QItemSelectionModel& selection,
                                     QObject* parent)
    : QObject(parent), model_(model), selection_(&selection) {
    if (selection.model() != &model) {
        throw std::invalid_argument("the selection model belongs to another model");
    }
    connect(&selection, &QItemSelectionModel::selectionChanged, this,
            &ListSelectionSync::takeUserSelection);
    connect(&model, &ImageListModel::selectionFlagsChanged, this, &ListSelectionSync::push);
    connect(&model, &ImageListModel::scrollRequested, this, &ListSelectionSync::makeCurrent);
    // Takes over flags that were set before the signals were connected.
    push();
}

void ListSelectionSync::push() {
    // The QPointer turns null once the selection model is destroyed, which can happen while this
    // object lives on.
    if (!selection_) {
        return;
    }
    // The flags are read in full before the selection model is touched. Both ends of a span are
    // included: rows 3 to 5 become one range from row 3, column 0 to row 5, last column.
    QItemSelection wanted;
    for (const RowSpan& span : model_.entries().selectedSpans()) {
        wanted.append(QItemSelectionRange(
            model_.index(span.first, 0), model_.index(span.last, ImageListModel::ColumnCount - 1)));
    }
    pushing_ = true;
    const auto done = qScopeGuard([this] { pushing_ = false; });
    // Clearing first, then selecting into an empty selection, spares the selection model its
    // comparison of every old range with every new one, which is quadratic in the number of runs.
    selection_->clearSelection();
    if (!wanted.isEmpty()) {
        selection_->select(wanted, QItemSelectionModel::Select);
    }
}

void ListSelectionSync::takeUserSelection(const QItemSelection& selected,
                                          const QItemSelection& deselected) {
    // clearSelection() in push reports the old rows as deselected; without this check that would
    // clear flags in the model that push is copying from.
    if (pushing_ || model_.isChanging()) {
        return;
    }
    for (const QItemSelectionRange& range : deselected) {
        if (range.model() == &model_ && !range.parent().isValid()) {
            model_.setRowsSelected(RowSpan{range.top(), range.bottom()}, false);
        }
    }
    for (const QItemSelectionRange& range : selected) {
        if (range.model() == &model_ && !range.parent().isValid()) {
            model_.setRowsSelected(RowSpan{range.top(), range.bottom()}, true);
        }
    }
}

void ListSelectionSync::makeCurrent(int row) {
    if (selection_ && row >= 0 && row < model_.rowCount()) {
        // NoUpdate moves the current index and leaves the selection as it is.
        selection_->setCurrentIndex(model_.index(row, 0), QItemSelectionModel::NoUpdate);
    }
}

} // namespace plexmont
