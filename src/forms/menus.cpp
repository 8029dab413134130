/*
 * Keeps menu records in two maps, captions to command ids and command ids to records in ascending
 * order. add writes both maps and find goes through both. removeAllIn and the visibility flags
 * only mark records, so shown() can rebuild a menu from them at any time.
 */
#include "forms/menus.h"

namespace tarn {

MenuItem& MenuTable::add(std::u16string_view caption, void* parentMenu, int32_t commandId, bool separator)
{
    MenuItem item;
    item.caption = separator ? std::u16string(kMenuSeparatorCaption) : std::u16string(caption);
    item.kind = kind_;
    item.parentMenu = parentMenu;
    item.commandId = commandId;
    item.separator = separator;
    // A caption already taken now names the new id, and a reused commandId overwrites its record.
    ids_[item.caption] = commandId;
    return items_[commandId] = std::move(item);
}

MenuItem* MenuTable::find(std::u16string_view caption)
{
    const auto id = ids_.find(caption);
    if (id == ids_.end())
        return nullptr;
    const auto item = items_.find(id->second);
    return item == items_.end() ? nullptr : &item->second;
}

const MenuItem* MenuTable::byId(int32_t commandId) const
{
    const auto item = items_.find(commandId);
    return item == items_.end() ? nullptr : &item->second;
}

void MenuTable::removeAllIn(const void* parentMenu)
{
    for (auto& [id, item] : items_)
        if (item.parentMenu == parentMenu)
            item.removed = true;
}

std::vector<const MenuItem*> MenuTable::shown() const
{
    std::vector<const MenuItem*> list;
    bool appendedAny = false;
    for (const auto& [id, item] : items_) {
        if (!item.visible || item.removed)
            continue;
        // Separators are dropped until a non-separator has been kept, so a list never opens with
        // one; later separators stay, even two in a row.
        if (item.separator && !appendedAny)
            continue;
        appendedAny = appendedAny || !item.separator;
        list.push_back(&item);
    }
    return list;
}

std::u16string menuItemName(std::u16string_view caption)
{
    // E.g. "&Save As..." becomes "_Save_As___".
    std::u16string name(caption);
    for (char16_t& c : name) {
        switch (c) {
        case u'&':
        case u'(':
        case u')':
        case u',':
        case u'"':
        case u'.':
        case u'{':
        case u'}':
        case u' ':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return name;
}

} // namespace tarn
