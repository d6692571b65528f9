#include "listwidgetadapter.h"

#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QModelIndex>
#include <QScopedValueRollback>

namespace murmelo::platform {

namespace {
// Where the selected index goes when the item at `removed` is taken out of the list.
int indexAfterRemoval(int selected, int removed)
{
    if (selected == removed)
        return -1;
    return selected > removed ? selected - 1 : selected;
}
} // namespace

ListWidgetAdapter::ListWidgetAdapter(QListWidget *widget, QObject *parent)
    : ListControl(parent ? parent : widget), m_widget(widget)
{
    m_widget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_widget->viewport()->installEventFilter(this);
    connect(m_widget, &QListWidget::itemSelectionChanged, this,
            &ListWidgetAdapter::onSelectionChanged);
    connect(m_widget, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { onItemClicked(index.row()); });
}

void ListWidgetAdapter::AddItem(const QString &item)
{
    if (!m_widget)
        return;
    const QScopedValueRollback guard(m_changingByCode, true);
    m_widget->addItem(item);
}

void ListWidgetAdapter::RemoveItem(int index)
{
    if (!m_widget || index < 0 || index >= m_widget->count())
        return;
    const int selected = ListIndex();
    const QScopedValueRollback guard(m_changingByCode, true);
    // Qt may hand the selection of a removed item to a neighbour; a list box drops it.
    delete m_widget->takeItem(index);
    select(indexAfterRemoval(selected, index));
}

void ListWidgetAdapter::setItems(const QStringList &items)
{
    if (!m_widget)
        return;
    const QScopedValueRollback guard(m_changingByCode, true);
    if (m_widget->count() != items.size()) {
        m_widget->clear();
        m_widget->addItems(items);
        return;
    }
    // As many items as before: the items stay and only changed texts are written.
    m_widget->selectionModel()->clear();
    for (int row = 0; row < items.size(); ++row) {
        QListWidgetItem *item = m_widget->item(row);
        if (item->text() != items.at(row))
            item->setText(items.at(row));
    }
}

int ListWidgetAdapter::ListCount() const
{
    return m_widget ? m_widget->count() : 0;
}

QString ListWidgetAdapter::List(int index) const
{
    const QListWidgetItem *item = m_widget ? m_widget->item(index) : nullptr;
    return item ? item->text() : QString();
}

int ListWidgetAdapter::ListIndex() const
{
    if (!m_widget)
        return -1;
    const QList<QListWidgetItem *> selected = m_widget->selectedItems();
    return selected.isEmpty() ? -1 : m_widget->row(selected.first());
}

void ListWidgetAdapter::setListIndex(int index)
{
    if (m_widget) {
        const QScopedValueRollback guard(m_changingByCode, true);
        select(index);
    }
    emit Click();
}

bool ListWidgetAdapter::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the view handles the press: the selection as it was, to tell a click that
    // changes the selection (already reported) from a click on the item already selected.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_selectedAtPress = ListIndex();
    return ListControl::eventFilter(watched, event);
}

void ListWidgetAdapter::select(int index)
{
    if (index >= 0 && index < m_widget->count())
        m_widget->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    else
        m_widget->selectionModel()->clear();
}

void ListWidgetAdapter::onSelectionChanged()
{
    if (!m_changingByCode)
        emit Click();
}

void ListWidgetAdapter::onItemClicked(int row)
{
    if (row == m_selectedAtPress && row == ListIndex())
        emit Click();
}

ComboBoxAdapter::ComboBoxAdapter(QComboBox *widget, QObject *parent)
    : ListControl(parent ? parent : widget), m_widget(widget)
{
    m_widget->setEditable(false);
    // activated comes from the user alone; changes made here never raise it.
    connect(m_widget, &QComboBox::activated, this, &ComboBoxAdapter::Click);
}

void ComboBoxAdapter::AddItem(const QString &item)
{
    if (!m_widget)
        return;
    // QComboBox selects the first item put into an empty box; a drop-down list selects nothing.
    const int selected = m_widget->currentIndex();
    m_widget->addItem(item);
    if (selected < 0)
        m_widget->setCurrentIndex(-1);
}

void ComboBoxAdapter::RemoveItem(int index)
{
    if (!m_widget || index < 0 || index >= m_widget->count())
        return;
    const int selected = m_widget->currentIndex();
    m_widget->removeItem(index);
    select(indexAfterRemoval(selected, index));
}

int ComboBoxAdapter::ListCount() const
{
    return m_widget ? m_widget->count() : 0;
}

QString ComboBoxAdapter::List(int index) const
{
    return m_widget && index >= 0 ? m_widget->itemText(index) : QString();
}

int ComboBoxAdapter::ListIndex() const
{
    return m_widget ? m_widget->currentIndex() : -1;
}

void ComboBoxAdapter::setListIndex(int index)
{
    if (m_widget)
        select(index);
    emit Click();
}

QString ComboBoxAdapter::Text() const
{
    return List(ListIndex());
}

void ComboBoxAdapter::select(int index)
{
    m_widget->setCurrentIndex(index >= 0 && index < m_widget->count() ? index : -1);
}

} // namespace murmelo::platform
