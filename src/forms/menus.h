// The records behind the movie's menus. The movie builds a form's menu bar,
// the tray menu and the context menu item by item, by caption; the program
// keeps the records here and rebuilds the real menu from them just before it
// is shown, so hiding, checking or removing an item is a change of its
// record only. Captions are keys: a second item of the same caption takes
// the caption over (the older record stays and is still shown), and every
// separator has the caption "---". Records are never deleted, only marked
// removed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

enum class MenuKind : int32_t { Main = 0, Context = 1, Tray = 2 };

inline constexpr std::u16string_view kMenuSeparatorCaption = u"---";
// The states the records hand to CheckMenuItem and EnableMenuItem (mirrors of
// MF_CHECKED, MF_UNCHECKED, MF_ENABLED, MF_GRAYED).
inline constexpr uint32_t kMenuChecked = 0x8;
inline constexpr uint32_t kMenuUnchecked = 0x0;
inline constexpr uint32_t kMenuEnabled = 0x0;
inline constexpr uint32_t kMenuGrayed = 0x1;

struct MenuItem {
    std::u16string caption;
    MenuKind kind = MenuKind::Main;
    bool visible = true;
    // A new item shows grayed until it is enabled, and unchecked.
    uint32_t enableState = kMenuGrayed;
    uint32_t checkState = 1;
    // The popup list the item goes into (an HMENU), not owned.
    void* parentMenu = nullptr;
    int32_t commandId = 0;
    bool removed = false;
    bool separator = false;
};

class MenuTable {
public:
    explicit MenuTable(MenuKind kind)
        : kind_(kind)
    {
    }

    // A new record under commandId; its caption now names it.
    MenuItem& add(std::u16string_view caption, void* parentMenu, int32_t commandId, bool separator = false);
    // The newest record of that caption, or null.
    MenuItem* find(std::u16string_view caption);
    // The record of that command id, or null.
    const MenuItem* byId(int32_t commandId) const;
    // Marks every record of that list removed (the list itself is gone).
    void removeAllIn(const void* parentMenu);

    // What a rebuild shows, in ascending command id: the visible records not
    // removed, without the separators that would come before the first item.
    std::vector<const MenuItem*> shown() const;
    const std::map<int32_t, MenuItem>& items() const { return items_; }
    MenuKind kind() const { return kind_; }

private:
    MenuKind kind_;
    std::map<std::u16string, int32_t, std::less<>> ids_;
    std::map<int32_t, MenuItem> items_;
};

// The item's name in callbacks, event records, variables and frame labels:
// the caption with each of & ( ) , " . { } and space replaced by "_".
std::u16string menuItemName(std::u16string_view caption);

} // namespace tarn
