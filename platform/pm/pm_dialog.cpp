// Dialogs from templates, their controls (buttons, static texts, entry
// fields, the multi-line edit field) and message boxes.
#include "platform/pm/pm_internal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>
#include <cstring>

namespace pmi {
namespace {

// Line breaks of imported text: "\r\n", "\n\r", "\n" or "\r" are one each.
QString ImportText(const char *bytes, size_t length) {
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            char other = c == '\r' ? '\n' : '\r';
            if (i + 1 < length && bytes[i + 1] == other) ++i;
            text.push_back('\n');
        } else {
            text.push_back(c);
        }
    }
    return FromCp866(text);
}

std::string CopyOut(const char *text) {
    return text ? text : "";
}

// ---------------------------------------------------------------------------
// Buttons

struct ButtonWindow : Window {
    QPointer<QButtonGroup> group; // auto radio buttons: the Qt side of their PM group

    ULONG Type() const { return style & 0x000F; }
    QAbstractButton *Button() const { return static_cast<QAbstractButton *>(widget.data()); }

    void SetText(const std::string &text866) override {
        text = text866;
        if (widget) Button()->setText(MnemonicText(text866));
    }
    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        if (!widget) return 0;
        switch (msg) {
        case BM_SETCHECK: {
            bool was = Button()->isChecked();
            SetChecked(SHORT1FROMMP(mp1) != 0);
            return MRFROMSHORT(was ? 1 : 0);
        }
        case BM_QUERYCHECK:
            return MRFROMSHORT(Button()->isChecked() ? 1 : 0);
        case BM_CLICK:
            Button()->click();
            return 0;
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    }
    // PM sets one button at a time: Qt's exclusive group is held off meanwhile.
    void SetChecked(bool on) {
        if (group) group->setExclusive(false);
        Button()->setChecked(on);
        if (group) group->setExclusive(true);
    }
    void Clicked();
    void Step(int direction);
};

// The controls of the group a control is in: from the last WS_GROUP before
// it (or itself) up to the next WS_GROUP.
std::vector<Window *> GroupOf(Window *control) {
    std::vector<Window *> group;
    Window *parentWindow = Find(control->parent);
    if (!parentWindow) return {control};
    const std::vector<HWND> &siblings = parentWindow->children;
    auto self = std::find(siblings.begin(), siblings.end(), control->hwnd);
    if (self == siblings.end()) return {control};
    auto first = self;
    while (first != siblings.begin() && !(Find(*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        Window *w = Find(*it);
        if (it != first && (w->style & WS_GROUP)) break;
        group.push_back(w);
    }
    return group;
}

std::vector<ButtonWindow *> AutoRadiosOf(Window *control) {
    std::vector<ButtonWindow *> radios;
    for (Window *w : GroupOf(control)) {
        auto *button = dynamic_cast<ButtonWindow *>(w);
        if (button && button->Type() == BS_AUTORADIOBUTTON && button->widget)
            radios.push_back(button);
    }
    return radios;
}

// An auto radio button checks itself and clears the others of its group.
void ButtonWindow::Clicked() {
    if (Type() == BS_PUSHBUTTON) {
        Post(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        return;
    }
    if (Type() != BS_AUTORADIOBUTTON) return;
    HWND self = hwnd;
    for (ButtonWindow *button : AutoRadiosOf(this))
        button->SetChecked(button->hwnd == self);
}

// The cursor keys move the check and the focus along the group, round.
void ButtonWindow::Step(int direction) {
    std::vector<ButtonWindow *> radios;
    for (ButtonWindow *button : AutoRadiosOf(this))
        if (button == this || (!button->widget->isHidden() && button->widget->isEnabled()))
            radios.push_back(button);
    auto self = std::find(radios.begin(), radios.end(), this);
    if (self == radios.end() || radios.size() < 2) return;
    int count = int(radios.size());
    ButtonWindow *next = radios[size_t((int(self - radios.begin()) + direction + count) % count)];
    next->widget->setFocus(direction < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    next->Button()->click();
}

class AutoRadioWidget : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;
    void keyPressEvent(QKeyEvent *event) override {
        int direction = 0;
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) direction = -1;
        if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) direction = 1;
        auto *button = dynamic_cast<ButtonWindow *>(Find(HwndOfWidget(this)));
        if (!direction || !button || event->modifiers() != Qt::NoModifier) {
            QRadioButton::keyPressEvent(event);
            return;
        }
        button->Step(direction);
    }
};

// The Qt group of a new auto radio button: the one of its PM group's
// earlier members, else a new one. Being exclusive in a group is what makes
// Qt announce it as a radio button.
void JoinGroup(ButtonWindow *button, QWidget *qtParent) {
    for (ButtonWindow *member : AutoRadiosOf(button))
        if (member != button && member->group) {
            button->group = member->group;
            break;
        }
    if (!button->group) {
        button->group = new QButtonGroup(qtParent ? static_cast<QObject *>(qtParent)
                                                  : static_cast<QObject *>(button->widget));
        button->group->setExclusive(true);
    }
    button->Button()->setAutoExclusive(true);
    button->group->addButton(button->Button());
}

void CreateButton(Window *window, QWidget *qtParent) {
    auto *button = static_cast<ButtonWindow *>(window);
    QAbstractButton *widget;
    switch (button->Type()) {
    case BS_AUTORADIOBUTTON:
        widget = new AutoRadioWidget(qtParent);
        break;
    case BS_RADIOBUTTON:
        widget = new QRadioButton(qtParent);
        widget->setAutoExclusive(false);
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        widget = new QCheckBox(qtParent);
        break;
    default: {
        auto *push = new QPushButton(qtParent);
        push->setAutoDefault(false);
        push->setDefault((button->style & BS_DEFAULT) != 0);
        widget = push;
        break;
    }
    }
    if (button->Type() == BS_RADIOBUTTON || button->Type() == BS_CHECKBOX)
        widget->setCheckable(true);
    HWND hwnd = button->hwnd;
    QObject::connect(widget, &QAbstractButton::clicked, [hwnd] {
        if (auto *b = dynamic_cast<ButtonWindow *>(Find(hwnd))) b->Clicked();
    });
    AttachWidget(button, widget);
    if (button->Type() == BS_AUTORADIOBUTTON) JoinGroup(button, qtParent);
}

// ---------------------------------------------------------------------------
// Static controls

struct StaticWindow : Window {
    ULONG Type() const { return style & 0x007F; }
    void SetText(const std::string &text866) override;
};

void StaticWindow::SetText(const std::string &text866) {
    text = text866;
    if (!widget) return;
    if (auto *group = qobject_cast<QGroupBox *>(widget.data())) {
        group->setTitle(MnemonicText(text866));
        return;
    }
    auto *label = static_cast<QLabel *>(widget.data());
    if (Type() == SS_ICON || Type() == SS_BITMAP) {
        if (const QImage *image = ImageFromText(text866))
            label->setPixmap(QPixmap::fromImage(*image));
        return;
    }
    label->setText(FromCp866(text866));
}

void CreateStatic(StaticWindow *window, QWidget *qtParent) {
    if (window->Type() == SS_GROUPBOX) {
        AttachWidget(window, new QGroupBox(qtParent));
        window->widget->lower(); // behind the controls it frames
        return;
    }
    auto *label = new QLabel(qtParent);
    label->setTextFormat(Qt::PlainText);
    ULONG style = window->style;
    Qt::Alignment align = Qt::AlignLeft;
    if (style & DT_CENTER)
        align = Qt::AlignHCenter;
    else if (style & DT_RIGHT)
        align = Qt::AlignRight;
    if (style & DT_VCENTER)
        align |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM)
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    label->setAlignment(align);
    label->setWordWrap(window->Type() == SS_TEXT && (style & DT_WORDBREAK));
    AttachWidget(window, label);
}

// ---------------------------------------------------------------------------
// Entry fields

struct EntryWindow : Window {
    QLineEdit *Edit() const { return static_cast<QLineEdit *>(widget.data()); }
    void SetText(const std::string &text866) override {
        if (widget) Edit()->setText(FromCp866(text866));
    }
    std::string Text() const override { return widget ? ToCp866(Edit()->text()) : std::string(); }
    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        if (msg == EM_SETTEXTLIMIT && widget) {
            Edit()->setMaxLength(std::max<int>(0, SHORT1FROMMP(mp1)));
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
};

// ---------------------------------------------------------------------------
// Multi-line edit field with its import buffer

struct MleWindow : Window {
    char *buffer = nullptr;
    ULONG bufferSize = 0;
    ULONG format = MLFIE_CFTEXT;

    QPlainTextEdit *Edit() const { return static_cast<QPlainTextEdit *>(widget.data()); }
    void SetText(const std::string &text866) override {
        if (widget) Edit()->setPlainText(ImportText(text866.data(), text866.size()));
    }
    std::string Text() const override {
        return widget ? ToCp866(Edit()->toPlainText()) : std::string();
    }
    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        if (!widget) return 0;
        switch (msg) {
        case MLM_SETIMPORTEXPORT:
            buffer = static_cast<char *>(PVOIDFROMMP(mp1));
            bufferSize = ULONGFROMMP(mp2);
            return MRFROMLONG(buffer != nullptr);
        case MLM_FORMAT:
            format = SHORT1FROMMP(mp1);
            return MRFROMLONG(TRUE);
        case MLM_IMPORT:
            return Import(static_cast<IPT *>(PVOIDFROMMP(mp1)), ULONGFROMMP(mp2));
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    }
    // Inserts the buffer's first bytes at the insertion point and moves the
    // point behind them. Gives the number of bytes taken.
    MRESULT Import(IPT *point, ULONG length) {
        if (!buffer || !point) return 0;
        length = std::min(length, bufferSize);
        const void *nul = std::memchr(buffer, '\0', length);
        if (nul) length = ULONG(static_cast<const char *>(nul) - buffer);
        QString text = ImportText(buffer, length);
        QTextDocument *document = Edit()->document();
        int end = document->characterCount() - 1;
        QTextCursor cursor(document);
        cursor.setPosition(std::clamp<int>(*point, 0, end));
        cursor.insertText(text);
        *point = cursor.position();
        return MRFROMLONG(length);
    }
};

// ---------------------------------------------------------------------------
// Dialogs

struct DialogWindow : Window {
    bool dismissed = false;
    ULONG result = DID_ERROR;
    void SetText(const std::string &text866) override {
        text = text866;
        if (widget) widget->setWindowTitle(FromCp866(text866));
    }
};

class DialogWidget : public QDialog {
  public:
    void keyPressEvent(QKeyEvent *event) override {
        HWND hwnd = HwndOfWidget(this);
        switch (event->key()) {
        case Qt::Key_Escape:
            if (hwnd)
                Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return;
        case Qt::Key_Enter:
        case Qt::Key_Return: {
            // The push button with the focus, else the default one.
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            if (focused) {
                focused->click();
                return;
            }
            for (QPushButton *button : findChildren<QPushButton *>())
                if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                    button->click();
                    return;
                }
            return;
        }
        default:
            QDialog::keyPressEvent(event);
        }
    }
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        if (HWND hwnd = HwndOfWidget(this)) Post(hwnd, WM_CLOSE, 0, 0);
    }
    void reject() override {
        if (HWND hwnd = HwndOfWidget(this))
            Post(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    }
};

DialogWindow *DialogOf(HWND hwnd) {
    Window *window = Find(hwnd);
    return window && window->kind == Kind::Dialog ? static_cast<DialogWindow *>(window) : nullptr;
}

QRect DesktopGeometry() {
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

HWND LoadDialog(HWND hwndParent, HWND hwndOwner, PFNWP proc, ULONG idDlg, PVOID params) {
    const DialogDef *dlg = FindDialog(idDlg);
    if (!dlg) {
        SetLastError(PMERR_RESOURCE_NOT_FOUND, "dialog template not found");
        return NULLHANDLE;
    }
    if (!proc) {
        SetLastError(PMERR_INVALID_PARAMETER, "no dialog procedure");
        return NULLHANDLE;
    }
    HWND hwnd = CreateDialogWindow(hwndParent, hwndOwner, proc, *dlg);
    if (!hwnd) return NULLHANDLE;
    HWND focus = NULLHANDLE;
    for (HWND child : Find(hwnd)->children)
        if (Find(child)->style & WS_TABSTOP) {
            focus = child;
            break;
        }
    MRESULT handled = Send(hwnd, WM_INITDLG, MPFROMHWND(focus), MPFROMP(params));
    if (!Find(hwnd)) return NULLHANDLE;
    if (!LONGFROMMR(handled) && focus && Find(focus) && Find(focus)->widget)
        Find(focus)->widget->setFocus();
    return hwnd;
}

} // namespace

// The average character width is that of the letters and digits, the
// height the line's; both in whole pixels, as a font's metrics are in PM,
// rounded up so that a text gets the room its characters need.
DialogUnits::DialogUnits(const QFont &font) {
    QFontMetricsF metrics(font);
    static const QString characters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    x = std::ceil(metrics.horizontalAdvance(characters) / characters.size()) / 4;
    y = std::ceil(metrics.height()) / 8;
}

int DialogUnits::X(LONG units) const {
    return int(std::lround(units * x));
}

int DialogUnits::Y(LONG units) const {
    return int(std::lround(units * y));
}

HWND CreateControl(PCSZ pszClass, HWND hwndParent, HWND hwndOwner, const std::string &text,
                   ULONG style, const QRect &geometry, ULONG id) {
    if (pszClass == WC_CONTAINER)
        return CreateContainer(hwndParent, hwndOwner, style, geometry, id);
    std::unique_ptr<Window> window;
    Kind kind;
    if (pszClass == WC_BUTTON) {
        window = std::make_unique<ButtonWindow>();
        kind = Kind::Button;
    } else if (pszClass == WC_STATIC) {
        window = std::make_unique<StaticWindow>();
        kind = Kind::Static;
    } else if (pszClass == WC_ENTRYFIELD) {
        window = std::make_unique<EntryWindow>();
        kind = Kind::Entry;
    } else if (pszClass == WC_MLE) {
        window = std::make_unique<MleWindow>();
        kind = Kind::Mle;
    } else {
        SetLastError(PMERR_CLASS_NOT_REGISTERED, "control class not provided");
        return NULLHANDLE;
    }
    window->kind = kind;
    window->parent = hwndParent;
    window->owner = hwndOwner;
    window->id = id;
    window->style = style;
    Window *raw = window.get();
    HWND hwnd = Adopt(std::move(window));
    QWidget *qtParent = ParentWidget(hwndParent);
    switch (kind) {
    case Kind::Button:
        CreateButton(raw, qtParent);
        break;
    case Kind::Static:
        CreateStatic(static_cast<StaticWindow *>(raw), qtParent);
        break;
    case Kind::Entry: {
        auto *edit = new QLineEdit(qtParent);
        edit->setMaxLength(32); // PM's limit until EM_SETTEXTLIMIT
        edit->setFrame((style & ES_MARGIN) != 0);
        edit->setReadOnly((style & ES_READONLY) != 0);
        if (style & ES_CENTER)
            edit->setAlignment(Qt::AlignHCenter);
        else if (style & ES_RIGHT)
            edit->setAlignment(Qt::AlignRight);
        AttachWidget(raw, edit);
        break;
    }
    case Kind::Mle: {
        auto *edit = new QPlainTextEdit(qtParent);
        edit->setTabChangesFocus(true);
        edit->setReadOnly((style & MLS_READONLY) != 0);
        edit->setLineWrapMode((style & MLS_WORDWRAP) ? QPlainTextEdit::WidgetWidth
                                                     : QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
        edit->setFrameShape((style & MLS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
        AttachWidget(raw, edit);
        break;
    }
    default:
        break;
    }
    raw->widget->setGeometry(geometry);
    raw->widget->setFocusPolicy((style & WS_TABSTOP) || kind == Kind::Entry || kind == Kind::Mle
                                    ? Qt::StrongFocus
                                    : (kind == Kind::Button ? Qt::ClickFocus : Qt::NoFocus));
    raw->SetText(text);
    return hwnd;
}

HWND CreateDialogWindow(HWND hwndParent, HWND hwndOwner, PFNWP proc, const DialogDef &dlg) {
    auto window = std::make_unique<DialogWindow>();
    window->kind = Kind::Dialog;
    window->proc = proc;
    window->parent = hwndParent;
    window->owner = hwndOwner;
    window->style = dlg.flCreateFlags;
    DialogWindow *raw = window.get();
    HWND hwnd = Adopt(std::move(window));
    auto *widget = new DialogWidget;
    AttachWidget(raw, widget);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dlg.flCreateFlags & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
    if (dlg.flCreateFlags & FCF_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    widget->setWindowFlags(flags);
    raw->SetText(dlg.title);

    // Dialog units, origin bottom left: of the desktop for the dialog, of
    // the dialog for its controls. Edges are rounded, so that controls that
    // meet in units meet in pixels.
    DialogUnits units(widget->font());
    int width = units.X(dlg.cx), height = units.Y(dlg.cy);
    widget->setFixedSize(width, height);
    QWidget *parentWidget = ParentWidget(hwndParent);
    int parentHeight = parentWidget ? parentWidget->height() : DesktopGeometry().height();
    widget->move(units.X(dlg.x), parentHeight - units.Y(dlg.y + dlg.cy));
    for (const DialogItemDef &item : dlg.items) {
        int left = units.X(item.x), bottom = units.Y(item.y);
        QRect pm(left, bottom, units.X(item.x + item.cx) - left,
                 units.Y(item.y + item.cy) - bottom);
        QRect geometry(pm.x(), height - pm.y() - pm.height(), pm.width(), pm.height());
        HWND control;
        if (item.builtin) {
            control = CreateControl(item.builtin, hwnd, hwnd, item.text, item.style, geometry,
                                    ULONG(item.id));
        } else {
            control = WinCreateWindow(hwnd, item.className.c_str(), item.text.c_str(), item.style,
                                      pm.x(), pm.y(), pm.width(), pm.height(), hwnd, HWND_TOP,
                                      ULONG(item.id), nullptr, nullptr);
        }
        if (!control) {
            WinDestroyWindow(hwnd);
            return NULLHANDLE;
        }
        Window *w = Find(control);
        if (w->widget && item.builtin) {
            w->widget->setVisible((item.style & WS_VISIBLE) != 0);
            if (item.style & WS_DISABLED) w->widget->setEnabled(false);
        }
    }
    return hwnd;
}

} // namespace pmi

using namespace pmi;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
    HWND hwnd = LoadDialog(hwndParent, hwndOwner, pfnDlgProc, idDlg, pCreateParams);
    if (Window *window = Find(hwnd))
        if (window->widget && !static_cast<DialogWindow *>(window)->dismissed)
            window->widget->show();
    return hwnd;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
    HWND hwnd = LoadDialog(hwndParent, hwndOwner, pfnDlgProc, idDlg, pCreateParams);
    DialogWindow *dlg = DialogOf(hwnd);
    if (!dlg) return DID_ERROR;
    if (!dlg->dismissed && dlg->widget) {
        dlg->widget->setWindowModality(Qt::ApplicationModal);
        dlg->widget->show();
    }
    if (HaveResponder()) {
        if (Responder().dialog && !dlg->dismissed) Responder().dialog(hwnd);
        // What the responder posted (a click, a key's command) is still
        // handled inside the dialog's loop.
        for (int round = 0; round < 1000; ++round) {
            dlg = DialogOf(hwnd);
            if (!dlg || dlg->dismissed) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QMSG msg;
            bool any = false;
            while ((dlg = DialogOf(hwnd)) && !dlg->dismissed && TakeMessage(&msg, true)) {
                any = true;
                Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
            }
            if (!any) break;
        }
        if ((dlg = DialogOf(hwnd)) && !dlg->dismissed) WinDismissDlg(hwnd, DID_ERROR);
    } else {
        // The nested loop: the queue goes on being read while the dialog is up.
        for (;;) {
            dlg = DialogOf(hwnd);
            if (!dlg || dlg->dismissed) break;
            QMSG msg;
            if (TakeMessage(&msg, true)) {
                Send(msg.hwnd, msg.msg, msg.mp1, msg.mp2);
                continue;
            }
            if (QuitPending()) {
                WinDismissDlg(hwnd, DID_ERROR); // WM_QUIT stays for the main loop
                continue;
            }
            FlushDeferredDeletes();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    ULONG result = DID_ERROR;
    if ((dlg = DialogOf(hwnd))) {
        result = dlg->result;
        WinDestroyWindow(hwnd);
    }
    return result;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    DialogWindow *dlg = DialogOf(hwndDlg);
    if (!dlg) return FALSE;
    dlg->dismissed = true;
    dlg->result = usResult;
    if (dlg->widget) dlg->widget->hide();
    return TRUE;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), pszText);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
    return ULONG(WinQueryWindowText(WinWindowFromID(hwndDlg, idItem), cchBufferMax, pchBuffer));
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}

// ---------------------------------------------------------------------------
// Message boxes

namespace {

struct BoxButton {
    const char *text;
    QMessageBox::ButtonRole role;
    ULONG mbid;
};

// The buttons of each MB_ style, the first one being the default answer.
std::vector<BoxButton> BoxButtons(ULONG style) {
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        return {{"OK", QMessageBox::AcceptRole, MBID_OK},
                {"Cancel", QMessageBox::RejectRole, MBID_CANCEL}};
    case MB_RETRYCANCEL:
        return {{"Retry", QMessageBox::AcceptRole, MBID_RETRY},
                {"Cancel", QMessageBox::RejectRole, MBID_CANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{"Abort", QMessageBox::RejectRole, MBID_ABORT},
                {"Retry", QMessageBox::AcceptRole, MBID_RETRY},
                {"Ignore", QMessageBox::AcceptRole, MBID_IGNORE}};
    case MB_YESNO:
        return {{"Yes", QMessageBox::YesRole, MBID_YES}, {"No", QMessageBox::NoRole, MBID_NO}};
    case MB_YESNOCANCEL:
        return {{"Yes", QMessageBox::YesRole, MBID_YES},
                {"No", QMessageBox::NoRole, MBID_NO},
                {"Cancel", QMessageBox::RejectRole, MBID_CANCEL}};
    case MB_CANCEL:
        return {{"Cancel", QMessageBox::RejectRole, MBID_CANCEL}};
    case MB_ENTER:
        return {{"Enter", QMessageBox::AcceptRole, MBID_ENTER}};
    case MB_ENTERCANCEL:
        return {{"Enter", QMessageBox::AcceptRole, MBID_ENTER},
                {"Cancel", QMessageBox::RejectRole, MBID_CANCEL}};
    default:
        return {{"OK", QMessageBox::AcceptRole, MBID_OK}};
    }
}

} // namespace

ULONG WinMessageBox(HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle) {
    if (!QApplication::instance()) return MBID_ERROR;
    std::vector<BoxButton> buttons = BoxButtons(flStyle);
    if (HaveResponder()) {
        if (Responder().messageBox)
            return Responder().messageBox(pszText ? pszText : "", pszCaption ? pszCaption : "",
                                          flStyle);
        return buttons.front().mbid;
    }
    QMessageBox box;
    box.setWindowTitle(FromCp866(CopyOut(pszCaption)));
    box.setText(FromCp866(CopyOut(pszText)));
    switch (flStyle & 0x0070) {
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    default:
        break;
    }
    std::vector<std::pair<QAbstractButton *, ULONG>> map;
    QAbstractButton *cancel = nullptr;
    for (const BoxButton &b : buttons) {
        QPushButton *button = box.addButton(QString::fromLatin1(b.text), b.role);
        map.emplace_back(button, b.mbid);
        if (b.mbid == MBID_CANCEL) cancel = button;
    }
    box.setDefaultButton(static_cast<QPushButton *>(map.front().first));
    if (cancel) box.setEscapeButton(cancel);
    box.setWindowModality(Qt::ApplicationModal);
    if (flStyle & MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    {
        ModalScope scope;
        box.exec();
    }
    for (auto &[button, mbid] : map)
        if (box.clickedButton() == button) return mbid;
    return cancel ? MBID_CANCEL : map.front().second;
}

// ---------------------------------------------------------------------------
// Test seam: user actions

bool PmPressKey(HWND hwnd, ULONG vk) {
    Window *window = Find(hwnd);
    if (!window || !window->widget) return false;
    int key = QtKeyOfVk(vk);
    if (!key) return false;
    QWidget *target = window->widget;
    if (target->isWindow() && target->focusWidget()) target = target->focusWidget();
    QString text;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Escape)
        text = QString(QChar(0x1b));
    else if (key == Qt::Key_Tab)
        text = QStringLiteral("\t");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

bool PmClickButton(HWND hwndButton) {
    auto *button = dynamic_cast<ButtonWindow *>(Find(hwndButton));
    if (!button || !button->widget || !button->widget->isEnabled()) return false;
    button->Button()->click();
    return true;
}

bool PmCloseWindow(HWND hwnd) {
    Window *window = Find(hwnd);
    if (!window || !window->widget || !window->widget->isWindow()) return false;
    window->widget->close();
    return true;
}
