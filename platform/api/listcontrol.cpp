/*
 * Keeps the selection on the same item as items are removed (removing item 1 with item 3 selected
 * leaves item 2 selected).
 */
#include "listcontrol.h"

namespace murmelo::platform {

void MemoryListControl::RemoveItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    if (m_index == index)
        m_index = -1;
    else if (m_index > index)
        --m_index;
}

void MemoryListControl::setListIndex(int index)
{
    m_index = (index >= 0 && index < m_items.size()) ? index : -1;
    emit Click();
}

} // namespace murmelo::platform
