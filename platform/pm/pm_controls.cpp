// The controls of dialogs and client windows: buttons, static texts, entry
// fields and the multi-line edit field.
#include "platform/pm/pm_internal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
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
            // Only the opposite character joins a break. "a\r\nb\n\rc" gives two breaks, while
            // "\n\n" stays two and keeps its empty line.
            char other = c == '\r' ? '\n' : '\r';
            if (i + 1 < length && bytes[i + 1] == other) ++i;
            text.push_back('\n');
        } else {
            text.push_back(c);
        }
    }
    // Converted only after the breaks are settled, as the loop works on single bytes of the code
    // page.
    return FromCp866(text);
}

// ---------------------------------------------------------------------------
// Buttons

struct ButtonWindow : Window {
    QPointer<QButtonGroup> group; // auto radio buttons: the Qt side of their PM group

    // The button type is the low four bits of the style; the other bits are flags such as
    // BS_DEFAULT.
    ULONG Type() const { return style & 0x000F; }
    // Unchecked and null without a widget; callers test widget first.
    QAbstractButton *Button() const { return static_cast<QAbstractButton *>(widget.data()); }

    void SetText(const std::string &text866) override {
        // Kept with its mnemonic mark as the program gave it, even while there is no widget.
        text = text866;
        if (widget) Button()->setText(MnemonicText(text866));
    }
    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        if (!widget) return 0;
        switch (msg) {
        case BM_SETCHECK: {
            bool was = Button()->isChecked();
            // setChecked does not emit clicked, so a check set by the program does not run
            // Clicked(). The reply is the state from before the change.
            SetChecked(SHORT1FROMMP(mp1) != 0);
            return MRFROMSHORT(was ? 1 : 0);
        }
        case BM_QUERYCHECK:
            return MRFROMSHORT(Button()->isChecked() ? 1 : 0);
        case BM_CLICK:
            // Goes through Qt's clicked signal and so ends in Clicked(), just as a mouse click
            // does.
            Button()->click();
            return 0;
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    }
    // PM sets one button at a time: Qt's exclusive group is held off meanwhile.
    void SetChecked(bool on) {
        // While exclusive, a Qt group refuses to uncheck its checked button and clears the others
        // when one is checked. Either would change more, or less, than the one button asked for.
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
    // With children A (WS_GROUP), B, C (WS_GROUP), D, the group of B is A and B, and that of D is
    // C and D. A control without a parent window, or not among its parent's children, is a group
    // of its own.
    std::vector<Window *> group;
    Window *parentWindow = Find(control->parent);
    if (!parentWindow) return {control};
    const std::vector<HWND> &siblings = parentWindow->children;
    auto self = std::find(siblings.begin(), siblings.end(), control->hwnd);
    if (self == siblings.end()) return {control};
    auto first = self;
    // Stops at once when the control itself starts a group. With no WS_GROUP before it, the group
    // starts at the first child. Each handle in children must be a live window, as the result of
    // Find is not tested.
    while (first != siblings.begin() && !(Find(*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        Window *w = Find(*it);
        // The first member may carry WS_GROUP itself; only a later one ends the group.
        if (it != first && (w->style & WS_GROUP)) break;
        group.push_back(w);
    }
    return group;
}

std::vector<ButtonWindow *> AutoRadiosOf(Window *control) {
    std::vector<ButtonWindow *> radios;
    for (Window *w : GroupOf(control)) {
        // A group can mix kinds of control, so the type is tested at run time. Buttons without a
        // widget are left out, which lets callers use Button() freely.
        auto *button = dynamic_cast<ButtonWindow *>(w);
        if (button && button->Type() == BS_AUTORADIOBUTTON && button->widget)
            radios.push_back(button);
    }
    return radios;
}

// An auto radio button checks itself and clears the others of its group.
void ButtonWindow::Clicked() {
    if (Type() == BS_PUSHBUTTON) {
        // Posted, not sent: the owner acts on it after Qt's click handling has returned, so it may
        // destroy the dialog then.
        Post(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        return;
    }
    if (Type() != BS_AUTORADIOBUTTON) return;
    // Every member is set explicitly, this one included, because SetChecked suspends the exclusive
    // group and so nothing is cleared as a side effect.
    HWND self = hwnd;
    for (ButtonWindow *button : AutoRadiosOf(this))
        button->SetChecked(button->hwnd == self);
}

// The cursor keys move the check and the focus along the group, round.
void ButtonWindow::Step(int direction) {
    std::vector<ButtonWindow *> radios;
    // Hidden and disabled buttons are passed over, but this one always stays in the list, since
    // its place is the starting point.
    for (ButtonWindow *button : AutoRadiosOf(this))
        if (button == this || (!button->widget->isHidden() && button->widget->isEnabled()))
            radios.push_back(button);
    auto self = std::find(radios.begin(), radios.end(), this);
    if (self == radios.end() || radios.size() < 2) return;
    int count = int(radios.size());
    // Adding count keeps the dividend from going negative. With three buttons, a step of -1 from
    // index 0 gives (0 - 1 + 3) % 3 = 2, and +1 from index 2 gives 6 % 3 = 0.
    ButtonWindow *next = radios[size_t((int(self - radios.begin()) + direction + count) % count)];
    next->widget->setFocus(direction < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    // A click and not just a check, so that Clicked() clears the rest of the group.
    next->Button()->click();
}

// Takes the arrow keys away from Qt's own group navigation, so that movement follows the PM group
// and its order of children.
class AutoRadioWidget : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;
    void keyPressEvent(QKeyEvent *event) override {
        int direction = 0;
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) direction = -1;
        if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) direction = 1;
        auto *button = dynamic_cast<ButtonWindow *>(Find(HwndOfWidget(this)));
        // Other keys, arrows with a modifier, and a widget that no longer belongs to a button
        // window keep Qt's behaviour.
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
        // Owned by the parent widget, or by the button if there is none, and deleted with it. The
        // members hold it by QPointer, which then becomes null.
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
        // Otherwise Qt would clear the sibling radio buttons on a click; for this type the program
        // sets the checks.
        widget->setAutoExclusive(false);
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        widget = new QCheckBox(qtParent);
        break;
    default: {
        auto *push = new QPushButton(qtParent);
        // In a dialog Qt would otherwise make a push button the default as soon as it has the
        // focus; here BS_DEFAULT alone decides.
        push->setAutoDefault(false);
        push->setDefault((button->style & BS_DEFAULT) != 0);
        widget = push;
        break;
    }
    }
    if (button->Type() == BS_RADIOBUTTON || button->Type() == BS_CHECKBOX)
        widget->setCheckable(true);
    // The handler keeps the handle, not the pointer, and looks it up at each click. A click that
    // arrives after the window is gone finds nothing.
    HWND hwnd = button->hwnd;
    QObject::connect(widget, &QAbstractButton::clicked, [hwnd] {
        if (auto *b = dynamic_cast<ButtonWindow *>(Find(hwnd))) b->Clicked();
    });
    AttachWidget(button, widget);
    // Has to follow AttachWidget, because JoinGroup works on the button's widget.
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
    // Tested by the widget's real class before the cast to QLabel below, which a group box would
    // not survive.
    if (auto *group = qobject_cast<QGroupBox *>(widget.data())) {
        group->setTitle(MnemonicText(text866));
        return;
    }
    auto *label = static_cast<QLabel *>(widget.data());
    if (Type() == SS_ICON || Type() == SS_BITMAP) {
        // Text that gives no image leaves the present picture in place.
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
    // Qt would otherwise guess the format and render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    ULONG style = window->style;
    Qt::Alignment align = Qt::AlignLeft;
    // Centre wins over right when both are set, and left is what remains. The vertical flags work
    // the same way, with top as the fallback.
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
    // The field's text lives in the widget alone, so Text() includes what the user typed. Without
    // a widget, setting is dropped and reading gives an empty string.
    QLineEdit *Edit() const { return static_cast<QLineEdit *>(widget.data()); }
    void SetText(const std::string &text866) override {
        if (widget) Edit()->setText(FromCp866(text866));
    }
    std::string Text() const override { return widget ? ToCp866(Edit()->text()) : std::string(); }
    MRESULT Control(ULONG msg, MPARAM mp1, MPARAM mp2) override {
        if (msg == EM_SETTEXTLIMIT && widget) {
            // Qt cuts a text that is already longer than the new limit.
            Edit()->setMaxLength(std::max<int>(0, SHORT1FROMMP(mp1)));
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
};

// ---------------------------------------------------------------------------
// Multi-line edit field with its import buffer

struct MleWindow : Window {
    // Borrowed from the program: only the pointer is kept, so the memory has to stay valid for as
    // long as MLM_IMPORT may be sent.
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
        case MLM_SETSEL: {
            // Qt counts the closing paragraph mark as a character: "abc" counts 4, so the last
            // valid position is 3.
            int end = Edit()->document()->characterCount() - 1;
            QTextCursor cursor(Edit()->document());
            // The first call sets the anchor, the second extends the selection from it; values
            // outside 0 to end are pulled in.
            cursor.setPosition(std::clamp<int>(LONGFROMMP(mp1), 0, end));
            cursor.setPosition(std::clamp<int>(LONGFROMMP(mp2), 0, end), QTextCursor::KeepAnchor);
            Edit()->setTextCursor(cursor);
            Edit()->ensureCursorVisible();
            return MRFROMLONG(TRUE);
        }
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
    }
    // Inserts the buffer's first bytes at the insertion point and moves the
    // point behind them. Gives the number of bytes taken.
    MRESULT Import(IPT *point, ULONG length) {
        if (!buffer || !point) return 0;
        // The length is cut twice: to the size of the buffer, then at the first NUL byte within
        // it.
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
        // The count is in bytes of the buffer, while the point moves in characters of the
        // document. Importing "a\r\nb" returns 4 but moves the point by 3.
        return MRFROMLONG(length);
    }
};

} // namespace

HWND CreateControl(PCSZ pszClass, HWND hwndParent, HWND hwndOwner, const std::string &text,
                   ULONG style, const QRect &geometry, ULONG id) {
    // Classes are compared as pointers, so the caller has to pass the WC_ constants themselves; a
    // string with equal text does not match.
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
    // Adopt takes ownership, so the plain pointer is kept for the steps below.
    Window *raw = window.get();
    // The window enters the table and its parent's child list before its widget is made:
    // AttachWidget stores the handle in the widget, and JoinGroup looks for the button among its
    // siblings.
    HWND hwnd =
        Adopt(std::move(window),
              {.kind = kind, .parent = hwndParent, .owner = hwndOwner, .id = id, .style = style});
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
        // Set before the text arrives at the end of this function, so an initial text of 40
        // characters is cut to 32.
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
        // Tab moves on to the next control instead of being typed into the text.
        edit->setTabChangesFocus(true);
        edit->setReadOnly((style & MLS_READONLY) != 0);
        // Read-only text is still read with the cursor keys, selected and copied.
        if (style & MLS_READONLY)
            edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    // Fields always take focus by Tab and click. A button without WS_TABSTOP takes it by click
    // only, and a static text not at all.
    raw->widget->setFocusPolicy((style & WS_TABSTOP) || kind == Kind::Entry || kind == Kind::Mle
                                    ? Qt::StrongFocus
                                    : (kind == Kind::Button ? Qt::ClickFocus : Qt::NoFocus));
    // Comes last because the fields keep their text in the widget and drop it while there is none.
    raw->SetText(text);
    return hwnd;
}

} // namespace pmi
