// Resource tables registered by number, and pointers loaded from them.
#include "platform/pm/pm_internal.h"

#include <QPixmap>

#include <cstdlib>
#include <map>

namespace pmi {
namespace {

struct Resources {
    std::map<ULONG, std::vector<MenuItemDef>> menus;
    std::map<ULONG, std::vector<ACCEL>> accels;
    std::map<ULONG, DialogDef> dialogs;
    // Pointers and bitmaps share this map, so registering either under a number already in use
    // replaces the earlier image.
    std::map<ULONG, QImage> images;
    // A handle records only the resource number; the image is looked up when it is needed.
    std::map<HPOINTER, ULONG> pointers; // handle -> resource number
    HPOINTER nextPointer = 0x70000001;
};

Resources &R() {
    // Built on the first call, so a table can be registered even while other static objects are
    // still being initialised.
    static Resources resources;
    return resources;
}

// Submenus deeper than this are taken for a malformed (cyclic) table.
constexpr int kMaxMenuDepth = 8;

// Builds the tree recursively, each submenu filling its parent's items. On failure *out may
// already hold earlier entries, so the caller must discard it.
bool CopyMenu(const MENUITEMTEMPLATE *items, ULONG count, int depth,
              std::vector<MenuItemDef> *out) {
    // The top level is depth 0, so depths 0 to 8 pass and a ninth nested submenu fails the whole
    // menu. This also ends the recursion for a table that points back to itself. A null table is
    // accepted when its count is zero.
    if (depth > kMaxMenuDepth || (count && !items)) return false;
    for (ULONG i = 0; i < count; ++i) {
        const MENUITEMTEMPLATE &item = items[i];
        MenuItemDef def{
            item.id, item.afStyle, item.afAttribute, item.pszText ? item.pszText : "", {}};
        if (item.afStyle & MIS_SUBMENU) {
            if (!CopyMenu(item.pSubmenu, item.cSubmenu, depth + 1, &def.items)) return false;
        }
        out->push_back(std::move(def));
    }
    return true;
}

bool RegisterImage(ULONG id, LONG cx, LONG cy, const uint32_t *argb) {
    // Both sides must be from 1 to 1024, which also keeps the pixel index below well within range:
    // at most 1024 * 1024 - 1.
    if (!argb || cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return false;
    // Stored in the form pixmaps use, so that showing one converts nothing.
    QImage image(int(cx), int(cy), QImage::Format_ARGB32_Premultiplied);
    for (LONG row = 0; row < cy; ++row) {
        // Each row is located through scanLine, while the source is one packed array, top row
        // first. With cx 16, row 2 and column 3 read argb[35].
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(row)));
        for (LONG col = 0; col < cx; ++col)
            line[col] = qPremultiply(argb[row * cx + col]);
    }
    R().images[id] = image;
    return true;
}

} // namespace

// The pointer refers to the stored table itself. Registering other numbers leaves it valid, as
// std::map does not move its entries, but registering this number again changes what it points at.
const std::vector<MenuItemDef> *FindMenu(ULONG id) {
    auto it = R().menus.find(id);
    return it == R().menus.end() ? nullptr : &it->second;
}

const std::vector<ACCEL> *FindAccelTable(ULONG id) {
    auto it = R().accels.find(id);
    return it == R().accels.end() ? nullptr : &it->second;
}

const DialogDef *FindDialog(ULONG id) {
    auto it = R().dialogs.find(id);
    return it == R().dialogs.end() ? nullptr : &it->second;
}

const QImage *FindImage(ULONG id) {
    auto it = R().images.find(id);
    return it == R().images.end() ? nullptr : &it->second;
}

// Accepts '#' followed by a decimal number, so "#12" looks up image 12. Null means either that the
// text has another form or that no such image is registered.
const QImage *ImageFromText(const std::string &text) {
    if (text.size() < 2 || text[0] != '#') return nullptr;
    char *end = nullptr;
    unsigned long id = std::strtoul(text.c_str() + 1, &end, 10);
    // strtoul stops at the first character it cannot use, so anything left over, as in "#12a",
    // rejects the text.
    if (!end || *end) return nullptr;
    return FindImage(ULONG(id));
}

std::optional<ULONG> PointerResource(HPOINTER hptr) {
    auto it = R().pointers.find(hptr);
    if (it == R().pointers.end()) return std::nullopt;
    return it->second;
}

QIcon PointerIcon(HPOINTER hptr) {
    // Keyed by resource number rather than by handle, so several handles loaded from one resource
    // share a single converted icon.
    static std::map<ULONG, QIcon> cache;
    std::optional<ULONG> id = PointerResource(hptr);
    if (!id) return QIcon();
    const QImage *image = FindImage(*id);
    if (!image) return QIcon();
    auto cached = cache.find(*id);
    // A null QIcon has a cache key of 0, so such an entry is not reused and the icon is built
    // again.
    if (cached != cache.end() && cached->second.cacheKey()) return cached->second;
    QIcon icon(QPixmap::fromImage(*image));
    cache[*id] = icon;
    return icon;
}

} // namespace pmi

using namespace pmi;

BOOL PmRegisterMenu(ULONG idMenu, const MENUITEMTEMPLATE *items, ULONG count) {
    std::vector<MenuItemDef> menu;
    // The copy goes into a local vector, so a malformed table returns FALSE and leaves any menu
    // already stored under this number as it was.
    if (!CopyMenu(items, count, 0, &menu)) return FALSE;
    R().menus[idMenu] = std::move(menu);
    return TRUE;
}

BOOL PmRegisterAccelTable(ULONG idAccel, const ACCEL *accels, ULONG count) {
    // Null is allowed with a count of zero and registers an empty table, which FindAccelTable
    // still finds.
    if (count && !accels) return FALSE;
    R().accels[idAccel] = std::vector<ACCEL>(accels, accels + count);
    return TRUE;
}

BOOL PmRegisterDialog(ULONG idDlg, const DLGTEMPLATE *dlg) {
    if (!dlg || (dlg->cItems && !dlg->pItems)) return FALSE;
    DialogDef def{dlg->flCreateFlags,
                  dlg->pszTitle ? dlg->pszTitle : "",
                  dlg->x,
                  dlg->y,
                  dlg->cx,
                  dlg->cy,
                  {}};
    for (ULONG i = 0; i < dlg->cItems; ++i) {
        const DLGTITEM &item = dlg->pItems[i];
        // One item without a class rejects the whole dialog. The definition is stored only after
        // the loop, so a failure leaves an earlier registration intact.
        if (!item.pszClass) return FALSE;
        DialogItemDef control{};
        // Exactly one of builtin and className is assigned; the other keeps its initial value.
        if (IsBuiltinClass(item.pszClass))
            control.builtin = item.pszClass;
        else
            control.className = item.pszClass;
        control.text = item.pszText ? item.pszText : "";
        control.id = item.id;
        control.x = item.x;
        control.y = item.y;
        control.cx = item.cx;
        control.cy = item.cy;
        control.style = item.flStyle;
        def.items.push_back(std::move(control));
    }
    R().dialogs[idDlg] = std::move(def);
    return TRUE;
}

BOOL PmRegisterPointer(ULONG idPointer, LONG cx, LONG cy, const uint32_t *argb) {
    return RegisterImage(idPointer, cx, cy, argb) ? TRUE : FALSE;
}

BOOL PmRegisterBitmap(ULONG idBitmap, LONG cx, LONG cy, const uint32_t *argb) {
    return RegisterImage(idBitmap, cx, cy, argb) ? TRUE : FALSE;
}

HPOINTER WinLoadPointer(HWND, HMODULE, ULONG idres) {
    // The image must be registered before a pointer can be loaded from it; otherwise the error is
    // recorded and no handle is used up.
    if (!FindImage(idres)) {
        SetLastError(PMERR_RESOURCE_NOT_FOUND, "pointer resource not found");
        return NULLHANDLE;
    }
    // Every load issues a new handle, even for the same resource, so each can be destroyed
    // separately.
    HPOINTER hptr = R().nextPointer++;
    R().pointers[hptr] = idres;
    return hptr;
}

BOOL WinDestroyPointer(HPOINTER hptr) {
    // Removes just the handle. The image stays registered for other handles, and a second destroy
    // returns FALSE.
    return R().pointers.erase(hptr) ? TRUE : FALSE;
}
