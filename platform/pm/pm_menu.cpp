// Menus: the frame's menu bar and popup menus, from menu resources.
#include "platform/pm/pm_internal.h"
#include "platform/pm/pm_test.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace pmi {
namespace {

struct MenuItem {
    LONG id;
    USHORT style;
    USHORT attribute;
    std::string text;
    QAction *action = nullptr; // the item's action, or the submenu's
    std::vector<MenuItem> items;
};

struct MenuWindow : Window {
    std::vector<MenuItem> items;
    bool menuBar = false;
    HWND popupOwner = NULLHANDLE;
    // Set from the end of a menu (or pull-down) until Qt's event loop runs
    // again: the one moment a choice that ended it may still arrive.
    bool ending = false;
    bool cancelled = false; // the shown menu was closed by the cancel key

    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override;
    MRESULT Insert(const MENUITEM *item, const char *text);
    MenuItem *FindItem(LONG id, bool includeSubmenus);
    void Chosen(const MenuItem &item);
    void Ended();
    void Release() override;
};

MenuItem *FindIn(std::vector<MenuItem> &items, LONG id, bool deep) {
    for (MenuItem &item : items) {
        if (item.id == id && !(item.style & MIS_SEPARATOR)) return &item;
        if (deep && !item.items.empty())
            if (MenuItem *found = FindIn(item.items, id, deep)) return found;
    }
    return nullptr;
}

MenuItem *MenuWindow::FindItem(LONG id, bool includeSubmenus) {
    return FindIn(items, id, includeSubmenus);
}

void ApplyState(MenuItem &item) {
    if (!item.action) return;
    item.action->setEnabled(!(item.attribute & MIA_DISABLED));
    if (!(item.style & MIS_SUBMENU)) {
        item.action->setCheckable((item.attribute & MIA_CHECKED) != 0);
        item.action->setChecked((item.attribute & MIA_CHECKED) != 0);
    }
    item.action->setText(MnemonicText(item.text));
}

// The WM_COMMAND (or WM_HELP) of a chosen item is posted, so that it
// arrives after the menu's WM_MENUEND.
void MenuWindow::Chosen(const MenuItem &item) {
    HWND target = menuBar ? WinWindowFromID(parent, FID_CLIENT) : popupOwner;
    if (!target) target = owner;
    ULONG msg = (item.style & MIS_HELP) ? WM_HELP : WM_COMMAND;
    Post(target, msg, MPFROMSHORT(item.id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

void MenuWindow::Ended() {
    HWND target = menuBar ? WinWindowFromID(parent, FID_CLIENT) : popupOwner;
    if (!target) target = owner;
    Send(target, WM_MENUEND, MPFROMSHORT(FID_MENU), MPFROMHWND(hwnd));
}

void MenuWindow::Release() {
    // No WM_MENUEND from a menu that is going away, nor from its pull-downs.
    if (!widget) return;
    for (QMenu *submenu : widget->findChildren<QMenu *>())
        submenu->disconnect();
    widget->disconnect();
}

MRESULT MenuWindow::Control(ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case MM_SETITEMATTR: {
        MenuItem *item = FindItem(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
        if (!item) return MRFROMLONG(FALSE);
        USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
        item->attribute = USHORT((item->attribute & ~mask) | (data & mask));
        ApplyState(*item);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMATTR: {
        MenuItem *item = FindItem(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0);
        return item ? MRFROMSHORT(item->attribute & SHORT1FROMMP(mp2)) : 0;
    }
    case MM_SETITEMTEXT: {
        MenuItem *item = FindItem(SHORT1FROMMP(mp1), true);
        if (!item) return MRFROMLONG(FALSE);
        const char *text = static_cast<const char *>(PVOIDFROMMP(mp2));
        item->text = text ? text : "";
        ApplyState(*item);
        return MRFROMLONG(TRUE);
    }
    case MM_INSERTITEM:
        return Insert(static_cast<const MENUITEM *>(PVOIDFROMMP(mp1)),
                      static_cast<const char *>(PVOIDFROMMP(mp2)));
    case MM_QUERYITEMTEXT: {
        MenuItem *item = FindItem(SHORT1FROMMP(mp1), true);
        USHORT room = SHORT2FROMMP(mp1);
        char *buffer = static_cast<char *>(PVOIDFROMMP(mp2));
        if (!item || !buffer || room == 0) return 0;
        size_t n = std::min(item->text.size(), size_t(room - 1));
        std::memcpy(buffer, item->text.data(), n);
        buffer[n] = '\0';
        return MRFROMLONG(n);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Whether a choice of this id can be made: an enabled plain item whose
// submenus are enabled too.
bool Choosable(std::vector<MenuItem> &items, LONG id, const MenuItem **out) {
    for (MenuItem &item : items) {
        if (item.style & MIS_SEPARATOR) continue;
        if (item.style & MIS_SUBMENU) {
            if (!(item.attribute & MIA_DISABLED) && Choosable(item.items, id, out)) return true;
            continue;
        }
        if (item.id == id && !(item.attribute & MIA_DISABLED)) {
            *out = &item;
            return true;
        }
    }
    return false;
}

// The keys of every menu go through here first. PM gives mnemonics to
// enabled items only; Qt counts disabled items too, so a letter shared with
// one would only move the highlight.
class MenuKeyFilter : public QObject {
  public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu || event->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel)) {
            // Closing a submenu leaves its menu open; closing the menu itself
            // ends it without a choice.
            if (!qobject_cast<QMenu *>(menu->parentWidget()))
                if (auto *window = dynamic_cast<MenuWindow *>(Find(HwndOfWidget(menu))))
                    window->cancelled = true;
            return false;
        }
        Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->text().size() != 1 ||
            (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier &&
             modifiers != Qt::ShiftModifier))
            return false;
        QChar letter = key->text().at(0).toUpper();
        std::vector<QAction *> enabled;
        int all = 0;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            if (mnemonic.isEmpty() || int(mnemonic[0].key()) != int(letter.unicode())) continue;
            ++all;
            if (action->isEnabled()) enabled.push_back(action);
        }
        if (all == int(enabled.size())) return false; // Qt's way is PM's here
        if (enabled.empty()) return true;             // disabled items only
        // The next enabled item after the highlighted one; alone, it is chosen.
        auto current = std::find(enabled.begin(), enabled.end(), menu->activeAction());
        QAction *next = current == enabled.end() || current + 1 == enabled.end() ? enabled.front()
                                                                                 : *(current + 1);
        menu->setActiveAction(next);
        if (enabled.size() == 1) {
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &choose);
        }
        return true;
    }
};

void WatchKeys(QMenu *menu) {
    static MenuKeyFilter *filter = new MenuKeyFilter;
    menu->installEventFilter(filter);
}

// An item's action was triggered. Only a choice in the shown menu counts:
// the menu ends first (WM_MENUEND), then the command is posted. An action
// triggered when its menu is closed (after the cancel key, or by a tool
// pressing items of a closed menu) gives nothing. The bar's own items are
// always shown.
void Triggered(HWND hwnd, LONG id, QMenu *top) {
    auto *menu = dynamic_cast<MenuWindow *>(Find(hwnd));
    if (!menu) return;
    if (!top) {
        menu->Ended();
    } else if (top->isVisible()) {
        top->hide(); // ends the menu
    } else if (!menu->ending) {
        return;
    }
    if (!(menu = dynamic_cast<MenuWindow *>(Find(hwnd)))) return;
    const MenuItem *chosen = nullptr;
    if (Choosable(menu->items, id, &chosen)) menu->Chosen(*chosen);
}

// A menu (or a pull-down of the bar) ends: WM_MENUEND at once, and a choice
// is taken until the event loop runs again, unless it was cancelled.
void EndOf(HWND hwnd, QMenu *top) {
    auto *menu = dynamic_cast<MenuWindow *>(Find(hwnd));
    if (!menu) return;
    menu->ending = !menu->cancelled;
    menu->cancelled = false;
    QTimer::singleShot(0, top, [hwnd] {
        if (auto *ended = dynamic_cast<MenuWindow *>(Find(hwnd))) ended->ending = false;
    });
    menu->Ended();
}

void Build(MenuWindow *window, std::vector<MenuItem> &items, QWidget *container, QMenu *top);

// Builds the Qt side of one item, before `before` (null: at the end); top is
// the menu a choice ends (the popup, or the bar's pull-down the item is in;
// null for the bar's own). Actions find their item by id through the window,
// so the item vectors may move.
void BuildItem(MenuWindow *window, MenuItem &item, QWidget *container, QMenu *top,
               QAction *before) {
    HWND hwnd = window->hwnd;
    if (item.style & MIS_SEPARATOR) {
        auto *separator = new QAction(container);
        separator->setSeparator(true);
        container->insertAction(before, separator);
        return;
    }
    if (item.style & MIS_SUBMENU) {
        auto *submenu = new QMenu(MnemonicText(item.text), container);
        WatchKeys(submenu);
        QMenu *submenuTop = top ? top : submenu;
        Build(window, item.items, submenu, submenuTop);
        if (!top)
            QObject::connect(submenu, &QMenu::aboutToHide,
                             [hwnd, submenu] { EndOf(hwnd, submenu); });
        item.action = submenu->menuAction();
        container->insertAction(before, item.action);
        ApplyState(item);
        return;
    }
    auto *action = new QAction(MnemonicText(item.text), container);
    LONG id = item.id;
    QPointer<QMenu> shownTop(top);
    QObject::connect(action, &QAction::triggered,
                     [hwnd, id, shownTop] { Triggered(hwnd, id, shownTop.data()); });
    item.action = action;
    container->insertAction(before, action);
    ApplyState(item);
}

void Build(MenuWindow *window, std::vector<MenuItem> &items, QWidget *container, QMenu *top) {
    for (MenuItem &item : items)
        BuildItem(window, item, container, top, nullptr);
}

// Items from a template's definitions, or from a built menu without its Qt side.
template <class Item> std::vector<MenuItem> Copy(const std::vector<Item> &from) {
    std::vector<MenuItem> items;
    for (const Item &item : from)
        items.push_back(
            MenuItem{item.id, item.style, item.attribute, item.text, nullptr, Copy(item.items)});
    return items;
}

// An item goes in among the menu's own items; a submenu's items come from
// the menu window it names, which then goes.
MRESULT MenuWindow::Insert(const MENUITEM *in, const char *text) {
    if (!in || !widget) return MRFROMSHORT(MIT_ERROR);
    MenuItem item{in->id, in->afStyle, in->afAttribute, text ? text : "", nullptr, {}};
    HWND donor = NULLHANDLE;
    if (in->afStyle & MIS_SUBMENU) {
        auto *submenu = dynamic_cast<MenuWindow *>(Find(in->hwndSubMenu));
        if (!submenu || submenu == this || submenu->menuBar) return MRFROMSHORT(MIT_ERROR);
        item.items = Copy(submenu->items);
        donor = submenu->hwnd;
    }
    size_t position =
        in->iPosition == MIT_END || in->iPosition < 0 || size_t(in->iPosition) > items.size()
            ? items.size()
            : size_t(in->iPosition);
    QAction *before = position < items.size() ? items[position].action : nullptr;
    items.insert(items.begin() + long(position), std::move(item));
    QMenu *top = menuBar ? nullptr : static_cast<QMenu *>(widget.data());
    BuildItem(this, items[position], widget, top, before);
    if (donor) WinDestroyWindow(donor);
    return MRFROMSHORT(position);
}

} // namespace

HWND CreateMenu(HWND hwndParentOwner, const std::vector<MenuItemDef> &defs, bool menuBar,
                QWidget *frameWidget) {
    auto *raw = NewWindow<MenuWindow>(
        {.kind = Kind::Menu, .parent = hwndParentOwner, .owner = hwndParentOwner, .id = FID_MENU});
    raw->menuBar = menuBar;
    raw->items = Copy(defs);
    HWND hwnd = raw->hwnd;
    if (menuBar) {
        auto *bar = new QMenuBar;
        AttachWidget(raw, bar);
        // Each pull-down of the bar ends like a menu of its own.
        Build(raw, raw->items, bar, nullptr);
        static_cast<QMainWindow *>(frameWidget)->setMenuBar(bar);
    } else {
        auto *popup = new QMenu;
        WatchKeys(popup);
        AttachWidget(raw, popup);
        Build(raw, raw->items, popup, popup);
        QObject::connect(popup, &QMenu::aboutToHide, [hwnd, popup] { EndOf(hwnd, popup); });
    }
    return hwnd;
}

bool ChooseMenuItem(HWND hwndMenu, ULONG id) {
    auto *menu = dynamic_cast<MenuWindow *>(Find(hwndMenu));
    if (!menu) return false;
    const MenuItem *item = nullptr;
    if (!Choosable(menu->items, LONG(id), &item)) return false;
    LONG chosenId = item->id;
    if (!menu->menuBar && menu->widget && menu->widget->isVisible()) {
        menu->widget->hide(); // sends WM_MENUEND
    } else if (menu->menuBar) {
        menu->Ended();
    }
    if ((menu = dynamic_cast<MenuWindow *>(Find(hwndMenu))))
        if (MenuItem *chosen = menu->FindItem(chosenId, true)) menu->Chosen(*chosen);
    return true;
}

} // namespace pmi

using namespace pmi;

HWND WinLoadMenu(HWND hwndFrame, HMODULE, ULONG idMenu) {
    if (!Find(hwndFrame)) {
        SetLastError(PMERR_INVALID_HWND, "invalid owner of the menu");
        return NULLHANDLE;
    }
    const std::vector<MenuItemDef> *defs = FindMenu(idMenu);
    if (!defs) {
        SetLastError(PMERR_RESOURCE_NOT_FOUND, "menu resource not found");
        return NULLHANDLE;
    }
    return CreateMenu(hwndFrame, *defs, false, nullptr);
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG, ULONG) {
    auto *menu = dynamic_cast<MenuWindow *>(Find(hwndMenu));
    if (!menu || menu->menuBar || !menu->widget) return FALSE;
    menu->popupOwner = Find(hwndOwner) ? hwndOwner : menu->owner;
    if (const PmResponder *responder = Responder()) {
        ULONG chosen = responder->popupMenu ? responder->popupMenu(hwndMenu, hwndOwner) : 0;
        const MenuItem *item = nullptr;
        bool choosable = chosen && Choosable(menu->items, LONG(chosen), &item);
        LONG chosenId = choosable ? item->id : 0;
        menu->Ended();
        menu = dynamic_cast<MenuWindow *>(Find(hwndMenu));
        if (menu && choosable)
            if (MenuItem *found = menu->FindItem(chosenId, true)) menu->Chosen(*found);
        return TRUE;
    }
    POINTL point{x, y};
    static_cast<QMenu *>(menu->widget.data())->popup(PmToGlobal(hwndParent, point));
    return TRUE;
}
