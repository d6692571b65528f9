#pragma once

#include <QString>

namespace murmelo::platform {

/// A label whose caption the program's logic sets.
class Label
{
public:
    virtual ~Label() = default;
    virtual QString Caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
};

/// A label held in memory: the test double.
class MemoryLabel : public Label
{
public:
    QString Caption() const override { return m_caption; }
    void setCaption(const QString &caption) override { m_caption = caption; }

private:
    QString m_caption;
};

} // namespace murmelo::platform
