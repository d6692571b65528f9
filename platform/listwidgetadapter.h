#pragma once

#include "listcontrol.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>

namespace murmelo::platform {

/// A QListWidget as a list box: one item selected at most; ListIndex is the selected row, -1 when
/// none. Writing ListIndex selects the row, scrolls it into sight and raises Click; so does a
/// user's choice by mouse or keyboard, and a click on the item already selected. Removing items
/// and adding them never raises Click; removing the selected item leaves nothing selected.
/// The adapter is a child of the widget by default and lives as long as it.
class ListWidgetAdapter : public ListControl
{
    Q_OBJECT
public:
    explicit ListWidgetAdapter(QListWidget *widget, QObject *parent = nullptr);

    void AddItem(const QString &item) override;
    void RemoveItem(int index) override;
    int ListCount() const override;
    QString List(int index) const override;
    int ListIndex() const override;
    void setListIndex(int index) override;
    /// Replaces every item at once, at a cost in step with the list's length (never item by item
    /// from the front); nothing is selected afterwards and Click is not raised.
    void setItems(const QStringList &items);

    QListWidget *widget() const { return m_widget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void select(int index);
    void onSelectionChanged();
    void onItemClicked(int row);

    QPointer<QListWidget> m_widget;
    bool m_changingByCode = false;
    int m_selectedAtPress = -1;
};

/// A QComboBox as a drop-down list (choose only, no typing): ListIndex is the current item, -1
/// when none. Adding items never selects one, unlike a bare QComboBox. Writing ListIndex and a
/// user's choice raise Click.
class ComboBoxAdapter : public ListControl
{
    Q_OBJECT
public:
    explicit ComboBoxAdapter(QComboBox *widget, QObject *parent = nullptr);

    void AddItem(const QString &item) override;
    void RemoveItem(int index) override;
    int ListCount() const override;
    QString List(int index) const override;
    int ListIndex() const override;
    void setListIndex(int index) override;
    /// The selected item, or empty text when nothing is selected.
    QString Text() const;

    QComboBox *widget() const { return m_widget; }

private:
    void select(int index);

    QPointer<QComboBox> m_widget;
};

} // namespace murmelo::platform
