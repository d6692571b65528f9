#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace murmelo::platform {

/// A list box or drop-down list as the program's logic sees it. Writing ListIndex raises Click,
/// as a user's click does; ListIndex is -1 when nothing is selected.
class ListControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ListControl() override = default;

    virtual void AddItem(const QString &item) = 0;
    virtual void RemoveItem(int index) = 0;
    virtual int ListCount() const = 0;
    virtual QString List(int index) const = 0;
    virtual int ListIndex() const = 0;
    virtual void setListIndex(int index) = 0;

signals:
    void Click();
};

/// A list held in memory: the test double, and the model for the widget adapters.
class MemoryListControl : public ListControl
{
    Q_OBJECT
public:
    using ListControl::ListControl;

    void AddItem(const QString &item) override { m_items.append(item); }
    void RemoveItem(int index) override;
    int ListCount() const override { return int(m_items.size()); }
    QString List(int index) const override { return m_items.value(index); }
    int ListIndex() const override { return m_index; }
    void setListIndex(int index) override;

    const QStringList &items() const { return m_items; }

private:
    QStringList m_items;
    int m_index = -1;
};

} // namespace murmelo::platform
