// The Presentation Manager operations, messages and records Orbisk uses,
// provided over Qt 6 Widgets. Names and values follow PM; only what the
// program needs is here. Texts passed in and out are code page 866 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Base types

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef char CHAR;
typedef uint32_t BOOL;
typedef void *PVOID;
typedef char *PSZ;
typedef const char *PCSZ;
typedef char *PCH;
typedef ULONG *PULONG;
typedef LONG *PLONG;

typedef uint32_t LHANDLE;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HWND;
typedef LHANDLE HPS;
typedef LHANDLE HPOINTER;
typedef LHANDLE HBITMAP;
typedef LHANDLE HSWITCH;
typedef LHANDLE HMODULE;
typedef LHANDLE HPROGRAM;
typedef LHANDLE HRGN;
typedef ULONG PID;
typedef ULONG ERRORID;
typedef HWND *PHWND;

// Message parameters and results are pointer-sized, as on PM.
typedef void *MPARAM;
typedef void *MRESULT;

#define EXPENTRY
typedef MRESULT(EXPENTRY *PFNWP)(HWND, ULONG, MPARAM, MPARAM);

#define TRUE 1
#define FALSE 0
#define NULLHANDLE ((LHANDLE)0)

#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
#define MPFROMHWND(hwnd) ((MPARAM)(uintptr_t)(HWND)(hwnd))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2)                                                                       \
    ((MPARAM)(uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
#define LONGFROMMP(mp) ((LONG)(ULONG)(uintptr_t)(mp))
#define ULONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((ULONG)(uintptr_t)(mp) >> 16))

#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define MRFROM2SHORT(s1, s2)                                                                       \
    ((MRESULT)(uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define PVOIDFROMMR(mr) ((PVOID)(mr))
#define LONGFROMMR(mr) ((LONG)(ULONG)(uintptr_t)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)((ULONG)(uintptr_t)(mr) >> 16))

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

typedef struct _QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG, *PQMSG;

// ---------------------------------------------------------------------------
// Window messages

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0007
#define WM_COMMAND 0x0020
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_CONTROL 0x0030
#define WM_MENUEND 0x0035
#define WM_INITDLG 0x003B
#define WM_USER 0x1000

// Sources of WM_COMMAND and WM_HELP (low word of mp2).
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3

// Window styles.
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_GROUP 0x00010000UL
#define WS_TABSTOP 0x00020000UL

// Class styles.
#define CS_SIZEREDRAW 0x00000004UL

// Frame creation flags.
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
#define FCF_MINMAX 0x00000030UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL

// Frame control identifiers.
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_CLIENT 0x8008

// WinQueryWindow relations.
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5

// Window words.
#define QWL_USER 0

// WinSetWindowPos flags.
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010

// System colours.
#define SYSCLR_WINDOW (-20L)

// Alarms.
#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

// Virtual keys.
#define VK_TAB 0x06
#define VK_NEWLINE 0x08
#define VK_ESC 0x0F
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_ENTER 0x1E
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22

// Error identifiers (WinGetLastError).
#define PMERR_INVALID_HWND 0x1001
#define PMERR_INVALID_HMQ 0x1002
#define PMERR_PARAMETER_OUT_OF_RANGE 0x1003
#define PMERR_RESOURCE_NOT_FOUND 0x100A
#define PMERR_INVALID_PARAMETER 0x1208
#define PMERR_NO_DISPLAY 0x1F01    // no display to open (this layer's own code)
#define PMERR_CREATE_FAILED 0x1F02 // WM_CREATE refused the window
#define PMERR_CLASS_NOT_REGISTERED 0x1F03

// ---------------------------------------------------------------------------
// Window classes of the built-in controls (PM's pseudo-pointers)

#define WC_FRAME ((PCSZ)(uintptr_t)0xffff0001UL)
#define WC_BUTTON ((PCSZ)(uintptr_t)0xffff0003UL)
#define WC_MENU ((PCSZ)(uintptr_t)0xffff0004UL)
#define WC_STATIC ((PCSZ)(uintptr_t)0xffff0005UL)
#define WC_ENTRYFIELD ((PCSZ)(uintptr_t)0xffff0006UL)
#define WC_MLE ((PCSZ)(uintptr_t)0xffff000AUL)
#define WC_CONTAINER ((PCSZ)(uintptr_t)0xffff0025UL)

// Dialog command identifiers.
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xFFFF

// Buttons.
#define BS_PUSHBUTTON 0x0000
#define BS_CHECKBOX 0x0001
#define BS_AUTOCHECKBOX 0x0002
#define BS_RADIOBUTTON 0x0003
#define BS_AUTORADIOBUTTON 0x0004
#define BS_HELP 0x0100
#define BS_DEFAULT 0x0400

#define BM_CLICK 0x0120
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125

// Static controls.
#define SS_TEXT 0x0001
#define SS_GROUPBOX 0x0002
#define SS_ICON 0x0003
#define SS_BITMAP 0x0004

#define DT_LEFT 0x0000
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000

// Entry fields. A new entry field takes at most 32 characters.
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_AUTOSCROLL 0x0004
#define ES_MARGIN 0x0008
#define ES_READONLY 0x0020

#define EM_SETTEXTLIMIT 0x0143

// Multi-line edit field. In this layer Tab always moves the focus on. A
// read-only one is selected and copied with the keyboard as with the mouse.
#define MLS_WORDWRAP 0x0001
#define MLS_BORDER 0x0002
#define MLS_VSCROLL 0x0004
#define MLS_HSCROLL 0x0008
#define MLS_READONLY 0x0010
#define MLS_IGNORETAB 0x0020

#define MLM_FORMAT 0x01C1
#define MLM_SETIMPORTEXPORT 0x01C2
#define MLM_IMPORT 0x01C3
// mp1 the anchor, mp2 the cursor (character positions): selects between them
// and scrolls the cursor into view.
#define MLM_SETSEL 0x01CA

#define MLFIE_CFTEXT 0
#define MLFIE_NOTRANS 1
#define MLFIE_WINFMT 2

typedef LONG IPT;
typedef IPT *PIPT;

// ---------------------------------------------------------------------------
// Menus

#define MIT_END ((SHORT)-1)
#define MIT_NONE ((SHORT)-1)

#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_SUBMENU 0x0010
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BREAK 0x0400

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

// mp1 MPFROM2SHORT(id, include submenus), mp2 MPFROM2SHORT(mask, data).
#define MM_SETITEMATTR 0x0192
// mp1 MPFROM2SHORT(id, include submenus), mp2 MPFROMSHORT(mask); gives the masked attributes.
#define MM_QUERYITEMATTR 0x0191
// mp1 MPFROMSHORT(id), mp2 the text.
#define MM_SETITEMTEXT 0x018E
// mp1 MPFROM2SHORT(id, buffer size), mp2 the buffer; gives the text length.
#define MM_QUERYITEMTEXT 0x018B
// mp1 the MENUITEM, mp2 the item's text; gives the item's position or MIT_ERROR.
#define MM_INSERTITEM 0x0180
#define MIT_ERROR ((SHORT)-1)

// An item to insert. A submenu item names a menu loaded with WinLoadMenu in
// hwndSubMenu: the menu takes its items over, and that menu window goes.
typedef struct _MENUITEM {
    SHORT iPosition; // MIT_END, or the position among the menu's items
    USHORT afStyle;  // MIS_...
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
} MENUITEM, *PMENUITEM;

// WinPopupMenu flags.
#define PU_POSITIONONITEM 0x0001
#define PU_HCONSTRAIN 0x0002
#define PU_VCONSTRAIN 0x0004
#define PU_NONE 0x0000
#define PU_MOUSEBUTTON1DOWN 0x0008
#define PU_MOUSEBUTTON2DOWN 0x0010
#define PU_SELECTITEM 0x0020
#define PU_MOUSEBUTTON1 0x0040
#define PU_MOUSEBUTTON2 0x0080
#define PU_MOUSEBUTTON3 0x0100
#define PU_KEYBOARD 0x0200

// ---------------------------------------------------------------------------
// Container

typedef struct _TREEITEMDESC {
    HBITMAP hbmExpanded;
    HBITMAP hbmCollapsed;
    HPOINTER hptrExpanded;
    HPOINTER hptrCollapsed;
} TREEITEMDESC, *PTREEITEMDESC;

typedef struct _RECORDCORE {
    ULONG cb;
    ULONG flRecordAttr;
    POINTL ptlIcon;
    struct _RECORDCORE *preccNextRecord;
    PSZ pszIcon;
    HPOINTER hptrIcon;
    HPOINTER hptrMiniIcon;
    HBITMAP hbmBitmap;
    HBITMAP hbmMiniBitmap;
    PTREEITEMDESC pTreeItemDesc;
    PSZ pszText;
    PSZ pszName;
    PSZ pszTree;
} RECORDCORE, *PRECORDCORE;

typedef struct _RECORDINSERT {
    ULONG cb;
    PRECORDCORE pRecordOrder; // CMA_FIRST, CMA_END or the record to insert after
    PRECORDCORE pRecordParent;
    ULONG fInvalidateRecord;
    ULONG zOrder; // CMA_TOP or CMA_BOTTOM
    ULONG cRecordsInsert;
} RECORDINSERT, *PRECORDINSERT;

typedef struct _CNRINFO {
    ULONG cb;
    PVOID pSortRecord;
    PVOID pFieldInfoLast;
    PVOID pFieldInfoObject;
    PSZ pszCnrTitle;
    ULONG flWindowAttr;
    POINTL ptlOrigin;
    ULONG cDelta;
    ULONG cRecords;
} CNRINFO, *PCNRINFO;

// Container styles.
#define CCS_EXTENDSEL 0x00000001UL
#define CCS_MULTIPLESEL 0x00000002UL
#define CCS_SINGLESEL 0x00000004UL
#define CCS_AUTOPOSITION 0x00000008UL
#define CCS_READONLY 0x00000020UL
#define CCS_MINIRECORDCORE 0x00000040UL
#define CCS_MINIICONS 0x00000800UL

// Views and window attributes (CNRINFO.flWindowAttr).
#define CV_TEXT 0x00000001UL
#define CV_NAME 0x00000002UL
#define CV_ICON 0x00000004UL
#define CV_DETAIL 0x00000008UL
#define CV_FLOW 0x00000010UL
#define CV_MINI 0x00000020UL
#define CV_TREE 0x00000040UL
#define CA_DETAILSVIEWTITLES 0x00008000UL
#define CA_TREELINE 0x00400000UL

// Record attributes (RECORDCORE.flRecordAttr) and emphasis.
#define CRA_SELECTED 0x00000001UL
#define CRA_TARGET 0x00000002UL
#define CRA_CURSORED 0x00000004UL
#define CRA_INUSE 0x00000008UL
#define CRA_EXPANDED 0x00000080UL
#define CRA_COLLAPSED 0x00000100UL
#define CRA_SOURCE 0x00004000UL

// Positions and searches.
#define CMA_TOP 0x0001
#define CMA_BOTTOM 0x0002
#define CMA_FIRST 0x0010
#define CMA_LAST 0x0020
#define CMA_END 0x0040
#define CMA_PREV 0x0080
#define CMA_NEXT 0x0100
// CM_QUERYRECORD relations to the given record (first short of mp2).
#define CMA_PARENT 0x0001
#define CMA_FIRSTCHILD 0x0002
#define CMA_LASTCHILD 0x0004
// CM_QUERYRECORD orders (second short of mp2).
#define CMA_ITEMORDER 0x0001
#define CMA_ZORDER 0x0008
// CM_SCROLLWINDOW directions, CM_QUERYRECORDRECT extents, CM_QUERYVIEWPORTRECT frames.
#define CMA_HORIZONTAL 0x0200
#define CMA_VERTICAL 0x0400
#define CMA_ICON 0x0800
#define CMA_TEXT 0x1000
#define CMA_WINDOW 0x0002
// CM_SETCNRINFO fields.
#define CMA_FLWINDOWATTR 0x0004
// CM_INVALIDATERECORD flags.
#define CMA_NOREPOSITION 0x0001
#define CMA_REPOSITION 0x0002
#define CMA_TEXTCHANGED 0x0004
#define CMA_ERASE 0x0010

// mp1 MPFROMLONG(application bytes per record), mp2 MPFROMSHORT(count, at most 65,535);
// gives the first of the records, chained through preccNextRecord, or 0.
#define CM_ALLOCRECORD 0x0331
// mp1 MPFROMSHORT(CMA_...), mp2 0: arranges the icon view.
#define CM_ARRANGE 0x0332
// mp1 an array of record pointers, mp2 MPFROMSHORT(count): frees records not inserted.
#define CM_FREERECORD 0x0336
// mp1 the first record, mp2 the RECORDINSERT; gives the container's record count or 0.
#define CM_INSERTRECORD 0x0339
// mp1 an array of record pointers (or 0), mp2 MPFROM2SHORT(count (0: all), CMA_...).
#define CM_INVALIDATERECORD 0x033B
// mp1 the CNRINFO, mp2 MPFROMSHORT(its size).
#define CM_QUERYCNRINFO 0x033D
// mp1 the record (0 with CMA_FIRST/CMA_LAST), mp2 MPFROM2SHORT(CMA_ relation, CMA_ITEMORDER).
#define CM_QUERYRECORD 0x0340
// mp1 the record after which to search, or CMA_FIRST; mp2 MPFROMSHORT(CRA_...).
#define CM_QUERYRECORDEMPHASIS 0x0341
// mp1 the CNRINFO, mp2 MPFROMLONG(CMA_FLWINDOWATTR ...).
#define CM_SETCNRINFO 0x0349
// mp1 the record (0: the container itself), mp2 MPFROM2SHORT(on, CRA_...).
// One record has the cursor: CRA_CURSORED moves it there, as the user's keys do.
#define CM_SETRECORDEMPHASIS 0x034A
// mp1 the RECTL to fill, mp2 the QUERYRECORDRECT: where the current view
// shows the record, in the container window's coordinates (origin bottom
// left); FALSE when it shows none (a collapsed parent's child).
#define CM_QUERYRECORDRECT 0x0343
// mp1 the RECTL to fill, mp2 MPFROM2SHORT(CMA_WINDOW, FALSE): the part of
// the container window the records are shown in.
#define CM_QUERYVIEWPORTRECT 0x0344
// mp1 MPFROMSHORT(CMA_VERTICAL or CMA_HORIZONTAL), mp2 MPFROMLONG(pixels;
// positive moves the view down or right). The tree scrolls by whole rows,
// as far as the pixels reach into the last.
#define CM_SCROLLWINDOW 0x0347
// mp1 the record: its children are shown (CRA_EXPANDED).
#define CM_EXPANDTREE 0x034F

typedef struct _QUERYRECORDRECT {
    ULONG cb;
    PRECORDCORE pRecord;
    ULONG fRightSplitWindow;
    ULONG fsExtent; // CMA_ICON, CMA_TEXT or both
} QUERYRECORDRECT, *PQUERYRECORDRECT;

// Container notification (WM_CONTROL sent to the owner, high word of mp1;
// mp2 is the record under the pointer, or 0 for empty space).
#define CN_CONTEXTMENU 119
// The Enter key or a double click on a record; mp2 is the NOTIFYRECORDENTER.
#define CN_ENTER 106

typedef struct _NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey; // TRUE for the Enter key, FALSE for a double click
    PRECORDCORE pRecord;
} NOTIFYRECORDENTER, *PNOTIFYRECORDENTER;

// ---------------------------------------------------------------------------
// Presentation parameters, fonts and system values

// The font as PM names it: "<points>.<face>" ("10.Courier"), cbParam bytes
// (the terminator counted or not). "Courier", "System VIO" and "System
// Monospaced" are the fixed-pitch font; other faces are taken by name.
#define PP_FONTNAMESIZE 1L

#define FACESIZE 32
// The leading fields of PM's record, in pixels.
typedef struct _FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    LONG lMaxBaselineExt;
} FONTMETRICS, *PFONTMETRICS;

// WinQuerySysValue: the screen, and the area a maximized frame may take.
#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXFULLSCREEN 24
#define SV_CYFULLSCREEN 25

typedef LHANDLE HACCEL;

// ---------------------------------------------------------------------------
// Message boxes

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_INFORMATION MB_ICONASTERISK
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

// ---------------------------------------------------------------------------
// Switch list

#define MAXNAMEL 60
#define SWL_INVISIBLE 0x01
#define SWL_GRAYED 0x02
#define SWL_VISIBLE 0x04
#define SWL_NOTJUMPABLE 0x01
#define SWL_JUMPABLE 0x02
#define PROG_PM 3

typedef struct _SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    HPROGRAM hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4];
    ULONG bProgType;
} SWCNTRL, *PSWCNTRL;

// ---------------------------------------------------------------------------
// Resources, as data registered by number. The program's own module is
// NULLHANDLE; every Win*Load* call looks its resource up here.

// One menu item. A submenu item (MIS_SUBMENU) lists its items in pSubmenu.
typedef struct _MENUITEMTEMPLATE {
    LONG id;
    USHORT afStyle;     // MIS_...
    USHORT afAttribute; // MIA_...
    PCSZ pszText;       // code page 866, "~" marks the mnemonic
    const struct _MENUITEMTEMPLATE *pSubmenu;
    ULONG cSubmenu;
} MENUITEMTEMPLATE;

#define AF_CHAR 0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020

typedef struct _ACCEL {
    USHORT fs;  // AF_...
    USHORT key; // VK_... with AF_VIRTUALKEY, else the character
    USHORT cmd; // WM_COMMAND posted to the client
} ACCEL;

// One control of a dialog template. Positions are dialog units (2 pixels
// each way here) with the origin at the bottom left of the dialog. SS_ICON and SS_BITMAP controls
// name their resource as text: "#22997".
typedef struct _DLGTITEM {
    PCSZ pszClass; // WC_...
    PCSZ pszText;  // code page 866, "~" marks the mnemonic
    LONG id;       // -1 for none
    LONG x, y, cx, cy;
    ULONG flStyle; // WS_... | BS_/SS_/DT_/ES_/MLS_...
} DLGTITEM;

typedef struct _DLGTEMPLATE {
    ULONG flCreateFlags; // FCF_TITLEBAR, FCF_SYSMENU, FCF_DLGBORDER ...
    PCSZ pszTitle;       // code page 866
    LONG x, y, cx, cy;   // dialog units, origin bottom left of the desktop
    const DLGTITEM *pItems;
    ULONG cItems;
} DLGTEMPLATE;

// Tables are copied; each returns FALSE for a malformed table. Registering a
// number again replaces the earlier resource.
BOOL PmRegisterMenu(ULONG idMenu, const MENUITEMTEMPLATE *items, ULONG count);
BOOL PmRegisterAccelTable(ULONG idAccel, const ACCEL *accels, ULONG count);
BOOL PmRegisterDialog(ULONG idDlg, const DLGTEMPLATE *dlg);
// Images are cx * cy pixels of 0xAARRGGBB, top row first.
BOOL PmRegisterPointer(ULONG idPointer, LONG cx, LONG cy, const uint32_t *argb);
BOOL PmRegisterBitmap(ULONG idBitmap, LONG cx, LONG cy, const uint32_t *argb);

// Why the last call of this thread failed, as text (e.g. no display).
const char *PmLastError();
// Called with the cause when Qt's platform fails inside WinInitialize in a way
// Qt does not return from; the function should end the process (Qt aborts
// it if the function returns).
void PmOnStartFailure(void (*report)(const char *cause));
// Qt's own messages (warnings, notes) stay off the console unless shown;
// the start failures above are reported either way.
void PmShowToolkitMessages(BOOL show);

// ---------------------------------------------------------------------------
// Operations

// Anchor block and message queue. Without a display (no QT_QPA_PLATFORM and
// neither DISPLAY nor WAYLAND_DISPLAY) WinInitialize gives NULLHANDLE.
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
ERRORID WinGetLastError(HAB hab);

// Windows.
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY WinDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
// The window's own rectangle: (0, 0) to its width and height.
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// Messages. WinPostMsg may be called from any thread.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);

// Painting.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinFillRect(HPS hps, PRECTL prcl, LONG lColor);
BOOL WinEndPaint(HPS hps);
// A presentation space of the window's font, for its metrics.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
BOOL WinInvalidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeChildren);
LONG WinRealizePalette(HWND hwnd, HPS hps, PULONG pcclr);

// Pointers and menus.
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
BOOL WinDestroyPointer(HPOINTER hptr);
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
// Accelerator tables: a frame's table replaced by a loaded one, which the
// frame then owns.
HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, ULONG idAccelTable);
BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);
BOOL WinDestroyAccelTable(HACCEL haccel);
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem,
                  ULONG fs);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);

// Dialogs.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

// Timers: WM_TIMER with MPFROMSHORT(id) is queued for the window.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// Message boxes, alarms and the switch list.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);
HSWITCH WinAddSwitchEntry(PSWCNTRL pswctl);

// Convenience forms PM defines as macros.
inline ULONG WinCheckButton(HWND hwndDlg, ULONG id, ULONG usCheckState) {
    return (ULONG)(uintptr_t)WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(usCheckState),
                                               (MPARAM)0);
}
inline ULONG WinQueryButtonCheckstate(HWND hwndDlg, ULONG id) {
    return (ULONG)(uintptr_t)WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, (MPARAM)0, (MPARAM)0);
}
inline BOOL WinEnableMenuItem(HWND hwndMenu, ULONG id, BOOL fEnable) {
    return (BOOL)(uintptr_t)WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                                       MPFROM2SHORT(MIA_DISABLED, fEnable ? 0 : MIA_DISABLED));
}
