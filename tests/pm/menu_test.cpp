// Menu bar, popup menus, item attributes and texts, accelerators.
#include "pm_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstring>

namespace {

// kMain names a menu and an accelerator table at once: SetUp registers both under 500, and the
// frame is created with that one number for FCF_MENU and FCF_ACCELTABLE alike.
constexpr ULONG kMain = 500, kPopup = 501;

// Each row gives id, style, attributes, text, child rows and child count. A separator takes up a
// row, so this pull-down has three entries although two can carry text, and index 1 is the
// separator.
const MENUITEMTEMPLATE kFiles[] = {
    {1210, MIS_TEXT, MIA_DISABLED, "~Continue", nullptr, 0},
    {0, MIS_SEPARATOR, 0, nullptr, nullptr, 0},
    {274, MIS_TEXT, 0, "~Exit", nullptr, 0},
};
// MIS_HELP on 269 makes its choice arrive as WM_HELP. Item 273 has no such style and serves as the
// ordinary command beside it.
const MENUITEMTEMPLATE kHelp[] = {
    {269, MIS_TEXT | MIS_HELP, 0, "Help ~index", nullptr, 0},
    {273, MIS_TEXT, 0, "~Product information...", nullptr, 0},
};
// The counts 3 and 2 are the lengths of kFiles and kHelp, written by hand. A row added to either
// array needs its count changed here, and for kFiles in kPlainBarMenu too.
const MENUITEMTEMPLATE kMainMenu[] = {
    {10, MIS_TEXT | MIS_SUBMENU, 0, "~Files", kFiles, 3},
    {11, MIS_TEXT | MIS_SUBMENU, 0, "~Help", kHelp, 2},
};
const MENUITEMTEMPLATE kViews[] = {{22992, MIS_TEXT, 0, "~Icon", nullptr, 0}};
// The order matters: a test highlights Execute by its index, 2, which counts the separator at 1.
const MENUITEMTEMPLATE kPopupMenu[] = {
    {22991, MIS_TEXT | MIS_SUBMENU, 0, "~Views   ", kViews, 1},
    {0, MIS_SEPARATOR, 0, nullptr, nullptr, 0},
    {23010, MIS_TEXT, 0, "~Execute", nullptr, 0},
    {23014, MIS_TEXT, 0, "~Get Object Info", nullptr, 0},
};
const MENUITEMTEMPLATE kSortMenu[] = {{22995, MIS_TEXT, 0, "By ~what ?", nullptr, 0}};
// Two rows share the letter S, the disabled Sort and the enabled String, while C belongs to the
// disabled Continue alone. That gives one letter with a single enabled owner and one letter with
// none.
const MENUITEMTEMPLATE kSharedMnemonics[] = {
    {22994, MIS_TEXT | MIS_SUBMENU, MIA_DISABLED, "~Sort", kSortMenu, 1},
    {23010, MIS_TEXT, 0, "Get ~String for item id 5", nullptr, 0},
    {1210, MIS_TEXT, MIA_DISABLED, "~Continue", nullptr, 0},
    {23014, MIS_TEXT, 0, "~Get Object Info", nullptr, 0},
};
constexpr ULONG kMnemonicPopup = 502, kPlainBar = 503;
// Item 7 sits directly on the bar and has no pull-down, unlike everything in kMainMenu.
const MENUITEMTEMPLATE kPlainBarMenu[] = {
    {10, MIS_TEXT | MIS_SUBMENU, 0, "~Files", kFiles, 3},
    {7, MIS_TEXT, 0, "~Quit", nullptr, 0},
};
// F3 gives the same command id, 274, as the Exit item, so a test that must know where a command
// came from has to read the source in mp2, not the id in mp1.
const ACCEL kAccels[] = {{AF_VIRTUALKEY, VK_F3, 274}};

// Gives each test a visible frame with a client that records its messages, and a menu bar. The
// tests act on the menu, then compare the client's messages in order, before or after
// PmProcessPending, to tell what is sent at once from what is posted.
class MenuTest : public PmTest {
  protected:
    HWND frame = NULLHANDLE, client = NULLHANDLE, menuBar = NULLHANDLE;
    // The base SetUp goes first because it creates the queue and registers the class Test_client
    // used for the client. The menus and the accelerator table must be registered before the frame
    // is created, since the frame looks them up by kMain.
    void SetUp() override {
        PmTest::SetUp();
        ASSERT_TRUE(PmRegisterMenu(kMain, kMainMenu, 2));
        ASSERT_TRUE(PmRegisterMenu(kPopup, kPopupMenu, 4));
        ASSERT_TRUE(PmRegisterMenu(kMnemonicPopup, kSharedMnemonics, 4));
        ASSERT_TRUE(PmRegisterMenu(kPlainBar, kPlainBarMenu, 2));
        ASSERT_TRUE(PmRegisterAccelTable(kMain, kAccels, 1));
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_ACCELTABLE;
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Test_client", "", 4,
                                   NULLHANDLE, kMain, &client);
        ASSERT_NE(frame, NULLHANDLE);
        // The bar is not returned by WinCreateStdWindow; it is found as the frame's child with the
        // id FID_MENU.
        menuBar = WinWindowFromID(frame, FID_MENU);
        ASSERT_NE(menuBar, NULLHANDLE);
        // Drops what the client heard while it was being created, so that a test's expected list
        // starts with its own first action.
        HeardLog().clear();
    }
    // TRUE in the second short extends the search to submenus, so the bar's handle is enough for
    // an item such as 1210 inside Files. The mask limits the answer to one bit: the result is 0 or
    // MIA_DISABLED, whatever other attributes the item has.
    ULONG Attr(HWND menu, ULONG id) {
        return SHORT1FROMMR(
            WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_DISABLED)));
    }
    // Gives message numbers in order of arrival, sent and posted ones alike. WM_SIZE is left out
    // because layout can cause it at moments that have nothing to do with the menu. Parameters are
    // not kept here; tests read those from HeardLog().back().
    std::vector<ULONG> Heard() {
        std::vector<ULONG> msgs;
        // The leading :: is needed: inside this class, plain Heard means the method and not the
        // struct.
        for (const ::Heard &h : HeardLog())
            if (h.hwnd == client && h.msg != WM_SIZE) msgs.push_back(h.msg);
        return msgs;
    }
};

// A character typed into a shown menu.
void Type(QWidget *menu, char c) {
    // The key code is counted from 'a', so c must be a lower-case letter: 's' gives Qt::Key_A +
    // 18, which is Key_S. An upper-case letter would land below Key_A. The text carries the
    // character as well, as a real key press does.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    QCoreApplication::sendEvent(menu, &press);
    // The release goes to the same widget even when the press has just closed the menu, so the
    // widget must outlive its closing.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    QCoreApplication::sendEvent(menu, &release);
}

// Presses a menu item as an assistive tool does, shown menu or not.
void PressItem(QMenu *menu, const QString &text) {
    // The ASSERT leaves only this helper, not the calling test; the test still counts as failed
    // but runs on.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < shown->childCount(); ++i) {
        QAccessibleInterface *item = shown->child(i);
        // Accessible names come without the mnemonic mark, so callers pass "Execute" here where
        // FindAction needs "&Execute". The first match wins.
        if (item && item->text(QAccessible::Name) == text && item->actionInterface()) {
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
}

// Searches depth first and compares the text as Qt holds it, with the "&". For "&Exit" in the main
// bar it rejects "&Files", goes down into that menu and finds the third entry before "&Help" is
// looked at. Gives nullptr when nothing matches.
QAction *FindAction(const QList<QAction *> &actions, const QString &text) {
    for (QAction *action : actions) {
        if (action->text() == text) return action;
        if (action->menu())
            if (QAction *found = FindAction(action->menu()->actions(), text)) return found;
    }
    return nullptr;
}

TEST_F(MenuTest, MenuBarShowsItemsWithMnemonicsAndStates) {
    auto *window = static_cast<QMainWindow *>(PmWidget(frame));
    QList<QAction *> top = window->menuBar()->actions();
    ASSERT_EQ(top.size(), 2);
    // The "~" of the template marks the mnemonic in the window layer; Qt marks it with "&", so the
    // text is converted on its way to the widget.
    EXPECT_EQ(top[0]->text(), QStringLiteral("&Files"));
    QAction *cont = FindAction(top, QStringLiteral("&Continue"));
    ASSERT_NE(cont, nullptr);
    EXPECT_FALSE(cont->isEnabled());
    // The same state is checked on both sides, in the Qt action above and through the message
    // interface here.
    EXPECT_EQ(Attr(menuBar, 1210), ULONG(MIA_DISABLED));
    EXPECT_EQ(Attr(menuBar, 274), 0u);
    EXPECT_EQ(top[0]->menu()->actions().size(), 3); // with the separator
    EXPECT_TRUE(top[0]->menu()->actions()[1]->isSeparator());
}

TEST_F(MenuTest, AttributesReachSubmenusOnlyWhenAsked) {
    // Without the include-submenus flag only the bar's own items are searched.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menuBar, MM_SETITEMATTR, MPFROM2SHORT(274, FALSE),
                                       MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED))));
    EXPECT_EQ(Attr(menuBar, 274), 0u);
    // mp2 holds the mask and then the new value. (MIA_DISABLED, MIA_DISABLED) sets the bit;
    // (MIA_DISABLED, 0) would clear it and leave other attributes alone.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(menuBar, MM_SETITEMATTR, MPFROM2SHORT(274, TRUE),
                                      MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED))));
    EXPECT_EQ(Attr(menuBar, 274), ULONG(MIA_DISABLED));
    EXPECT_FALSE(FindAction(static_cast<QMainWindow *>(PmWidget(frame))->menuBar()->actions(),
                            QStringLiteral("&Exit"))
                     ->isEnabled());
    // A disabled item cannot be chosen.
    EXPECT_FALSE(PmChooseMenuItem(frame, 274));
    PmProcessPending();
    // A refused choice is silent: not even WM_MENUEND reaches the client.
    EXPECT_TRUE(Heard().empty());
}

TEST_F(MenuTest, ItemTextsRoundTripAndShowTheirMnemonic) {
    HWND popup = WinLoadMenu(client, NULLHANDLE, kPopup);
    ASSERT_NE(popup, NULLHANDLE);
    const char text[] = "Evaluate ~Method for item id 57";
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(popup, MM_SETITEMTEXT, MPFROMSHORT(23010), MPFROMP(text))));
    char back[64];
    // The second short of mp1 is the buffer size. The answer is the length without the closing
    // zero, 31 for this text, with the "~" counted, because the caller gets back the text it set
    // and not Qt's form of it.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(popup, MM_QUERYITEMTEXT, MPFROM2SHORT(23010, sizeof back),
                                    MPFROMP(back))),
              LONG(std::strlen(text)));
    EXPECT_STREQ(back, text);
    auto *menu = static_cast<QMenu *>(PmWidget(popup));
    EXPECT_NE(FindAction(menu->actions(), QStringLiteral("Evaluate &Method for item id 57")),
              nullptr);
    // A literal "&" stays literal.
    WinSendMsg(popup, MM_SETITEMTEXT, MPFROMSHORT(23014), MPFROMP("A & B"));
    // Qt would take a single "&" as a mnemonic mark, so it has to be doubled in the action's text.
    EXPECT_NE(FindAction(menu->actions(), QStringLiteral("A && B")), nullptr);
    // An id that is not in the menu is reported as failure.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(popup, MM_SETITEMTEXT, MPFROMSHORT(9999), MPFROMP("x"))));
}

TEST_F(MenuTest, MenuBarChoicePostsTheCommandAfterMenuEnd) {
    ASSERT_TRUE(PmChooseMenuItem(frame, 273));
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND})); // sent at once
    // The low word of mp1 names the menu that ended, which for the bar is FID_MENU.
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), FID_MENU);
    // WM_COMMAND is posted, so it shows up only once the queue is run. This split lets the client
    // finish with the menu before it handles the command.
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 273);
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp2), CMDSRC_MENU);
}

TEST_F(MenuTest, HelpItemsSendHelpInsteadOfCommand) {
    // The order is the same as for a command, WM_MENUEND first; only the second message differs.
    ASSERT_TRUE(PmChooseMenuItem(frame, 269));
    PmProcessPending();
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_HELP}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 269);
}

TEST_F(MenuTest, F3PostsItsCommandToTheClient) {
    ASSERT_TRUE(PmPressKey(frame, VK_F3));
    PmProcessPending();
    // No WM_MENUEND here, since an accelerator opens no menu.
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 274);
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp2), CMDSRC_ACCELERATOR);
    HeardLog().clear();
    PmPressKey(frame, VK_F2); // no accelerator
    PmProcessPending();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(MenuTest, PopupEndsBeforeItsChosenCommandArrives) {
    HWND popup = WinLoadMenu(client, NULLHANDLE, kPopup);
    ASSERT_NE(popup, NULLHANDLE);
    // FALSE is enough in mp1 because 22991 is one of the popup's own items. Disabling it prepares
    // the last part of the test, where an item below it is chosen.
    ASSERT_TRUE(WinSendMsg(popup, MM_SETITEMATTR, MPFROM2SHORT(22991, FALSE),
                           MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
    // Starts at a value the test does not expect, so the check for 0 fails if the responder is
    // never called.
    size_t heardWhileOpen = 99;
    PmResponder responder;
    // The responder plays the user: it runs while the popup is open, and the id it returns is the
    // item chosen.
    responder.popupMenu = [&](HWND hwndMenu, HWND hwndOwner) -> ULONG {
        EXPECT_EQ(hwndMenu, popup);
        EXPECT_EQ(hwndOwner, client);
        heardWhileOpen = Heard().size();
        return 23010;
    };
    PmSetResponder(responder);
    ASSERT_TRUE(WinPopupMenu(client, client, popup, 10, 10, 0,
                             PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 |
                                 PU_KEYBOARD));
    EXPECT_EQ(heardWhileOpen, 0u);
    // When the responder has answered, WinPopupMenu returns with the menu already ended and the
    // command still in the queue.
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND}));
    EXPECT_EQ(HWNDFROMMP(HeardLog().back().mp2), popup);
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 23010);

    // An item inside a disabled submenu cannot be chosen: the menu just ends.
    HeardLog().clear();
    responder.popupMenu = [](HWND, HWND) -> ULONG { return 22992; };
    // The responder is handed over again after its callback was replaced.
    PmSetResponder(responder);
    WinPopupMenu(client, client, popup, 10, 10, 0, PU_KEYBOARD);
    PmProcessPending();
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND}));
}

TEST_F(MenuTest, ShownPopupChosenByTheUser) {
    HWND popup = WinLoadMenu(client, NULLHANDLE, kPopup);
    // With no responder set, the call returns while the popup is still on screen, and the choice
    // is made by a later step.
    ASSERT_TRUE(WinPopupMenu(client, client, popup, 10, 10, 0, PU_KEYBOARD));
    EXPECT_TRUE(PmWidget(popup)->isVisible());
    EXPECT_TRUE(Heard().empty());
    ASSERT_TRUE(PmChooseMenuItem(popup, 23014));
    // The popup is hidden before the queue runs, so the command finds it closed.
    EXPECT_FALSE(PmWidget(popup)->isVisible());
    PmProcessPending();
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 23014);
}

TEST_F(MenuTest, MissingMenuResourceLoadsNothing) {
    EXPECT_EQ(WinLoadMenu(client, NULLHANDLE, 4711), NULLHANDLE);
    // The row claims two children but has no array for them. Registration has to refuse it, as
    // there is nothing to read the two rows from.
    const MENUITEMTEMPLATE broken[] = {{1, MIS_SUBMENU, 0, "x", nullptr, 2}};
    EXPECT_FALSE(PmRegisterMenu(4712, broken, 1));
}

// A disabled item takes no mnemonic: the enabled item with the same
// letter is chosen at once, and a letter of disabled items alone does nothing.
TEST_F(MenuTest, MnemonicsSkipDisabledItems) {
    HWND popup = WinLoadMenu(client, NULLHANDLE, kMnemonicPopup);
    ASSERT_NE(popup, NULLHANDLE);
    QWidget *menu = PmWidget(popup);
    ASSERT_TRUE(WinPopupMenu(client, client, popup, 10, 10, 0, PU_KEYBOARD));
    // Qt activates an item at once only if its letter is unique, and otherwise just highlights
    // one. Closing on the first 's' therefore shows that the disabled Sort was not counted and
    // String, 23010, was chosen.
    Type(menu, 's');
    EXPECT_FALSE(menu->isVisible());
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 23010);

    HeardLog().clear();
    ASSERT_TRUE(WinPopupMenu(client, client, popup, 10, 10, 0, PU_KEYBOARD));
    Type(menu, 'c');
    PmProcessPending();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(Heard().empty());
    // Once enabled, the item's letter works again.
    WinSendMsg(popup, MM_SETITEMATTR, MPFROM2SHORT(1210, TRUE), MPFROM2SHORT(MIA_DISABLED, 0));
    // The popup is still open from the step before, so it is not shown again.
    Type(menu, 'c');
    PmProcessPending();
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 1210);

    // The same in the pull-downs of the menu bar.
    HeardLog().clear();
    // Renaming Exit to Close gives Files two items under C: the disabled Continue and the enabled
    // 274.
    WinSendMsg(menuBar, MM_SETITEMTEXT, MPFROMSHORT(274), MPFROMP("~Close"));
    auto *bar = static_cast<QMainWindow *>(PmWidget(frame))->menuBar();
    QMenu *files = bar->actions()[0]->menu();
    // popup() returns at once where exec() would block, so the test can go on to type into the
    // open menu.
    files->popup(QPoint(0, 0));
    Type(files, 'c');
    PmProcessPending();
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 274);
}

// The cancel key ends a menu without a choice: nothing reaches the window
// afterwards but WM_MENUEND, neither from the closed menu's items nor
// before a later accelerator's command.
TEST_F(MenuTest, AMenuClosedWithoutAChoiceSendsNoCommand) {
    HWND popup = WinLoadMenu(client, NULLHANDLE, kPopup);
    auto *menu = static_cast<QMenu *>(PmWidget(popup));
    ASSERT_TRUE(WinPopupMenu(client, client, popup, 10, 10, 0, PU_KEYBOARD));
    // With an item highlighted, Escape has something it could wrongly choose.
    menu->setActiveAction(menu->actions()[2]); // Execute highlighted
    ASSERT_TRUE(PmPressKey(popup, VK_ESC));
    EXPECT_FALSE(menu->isVisible());
    // Pressing an item of a menu that is already closed must add neither a command nor a second
    // WM_MENUEND.
    PressItem(menu, QStringLiteral("Execute"));
    PmProcessPending();
    EXPECT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND}));

    HeardLog().clear();
    auto *bar = static_cast<QMainWindow *>(PmWidget(frame))->menuBar();
    QMenu *files = bar->actions()[0]->menu();
    files->popup(QPoint(0, 0));
    files->setActiveAction(FindAction(files->actions(), QStringLiteral("&Exit")));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(files, &esc);
    EXPECT_FALSE(files->isVisible());
    // F3 and the Exit item both stand for 274. The accelerator is pressed after the menu closed
    // and before Exit is, so a leftover choice from the menu would show up as an extra command or
    // as a different source in mp2.
    ASSERT_TRUE(PmPressKey(frame, VK_F3));
    PressItem(files, QStringLiteral("Exit"));
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp2), CMDSRC_ACCELERATOR);
}

// An item pressed in a shown menu ends the menu before its command.
TEST_F(MenuTest, AnItemPressedInAShownMenuEndsItFirst) {
    HWND popup = WinLoadMenu(client, NULLHANDLE, kPopup);
    auto *menu = static_cast<QMenu *>(PmWidget(popup));
    ASSERT_TRUE(WinPopupMenu(client, client, popup, 10, 10, 0, PU_KEYBOARD));
    PressItem(menu, QStringLiteral("Get Object Info"));
    // Checked before PmProcessPending, which shows that the menu closes during the press itself.
    EXPECT_FALSE(menu->isVisible());
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 23014);
}

// An item on the bar itself is always shown: choosing it ends the bar's
// menu, then its command comes.
TEST_F(MenuTest, AnItemOfTheBarItselfIsChosenAtOnce) {
    // FCF_ACCELTABLE is left out because no accelerator table is registered under kPlainBar.
    ULONG flags = FCF_TITLEBAR | FCF_MENU;
    HWND plainClient = NULLHANDLE;
    HWND plain = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Test_client", "", 4,
                                    NULLHANDLE, kPlainBar, &plainClient);
    ASSERT_NE(plain, NULLHANDLE);
    HeardLog().clear();
    auto *bar = static_cast<QMainWindow *>(PmWidget(plain))->menuBar();
    QAction *quit = FindAction(bar->actions(), QStringLiteral("&Quit"));
    ASSERT_NE(quit, nullptr);
    // Acts on the Qt action directly, so the path from the action's signal to the client's
    // messages is tested without PmChooseMenuItem.
    quit->trigger();
    PmProcessPending();
    // Heard() filters for the fixture's own client, so the same filter is repeated here for the
    // second frame's client.
    std::vector<ULONG> heard;
    for (const ::Heard &h : HeardLog())
        if (h.hwnd == plainClient && h.msg != WM_SIZE) heard.push_back(h.msg);
    EXPECT_EQ(heard, (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 7);
    WinDestroyWindow(plain);
}

} // namespace

namespace {

const MENUITEMTEMPLATE kInserted[] = {
    {601, MIS_TEXT, 0, "~Object...\tCtrl+I", nullptr, 0},
    {602, MIS_TEXT, MIA_DISABLED, "~Tables...", nullptr, 0},
};
constexpr ULONG kInsertedMenu = 504, kCtrlAccels = 505;
// F3 is listed again because a table set on a frame replaces the old one instead of adding to it.
const ACCEL kCtrlAccelTable[] = {
    {AF_VIRTUALKEY, VK_F3, 274},
    {AF_CHAR | AF_CONTROL, 'i', 601},
};

TEST_F(MenuTest, ASubmenuInsertedIntoTheBarStandsWhereItWasPutAndIsChosenAsTheOthers) {
    ASSERT_TRUE(PmRegisterMenu(kInsertedMenu, kInserted, 2));
    HWND loaded = WinLoadMenu(menuBar, NULLHANDLE, kInsertedMenu);
    ASSERT_NE(loaded, NULLHANDLE);
    // The first field is the position, counted from 0: 1 puts the new entry between Files and
    // Help, and Help moves to 2. The loaded menu's handle goes in as the submenu.
    MENUITEM item{1, MIS_TEXT | MIS_SUBMENU, 0, 600, loaded, 0};
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menuBar, MM_INSERTITEM, MPFROMP(&item), MPFROMP("~Inspect"))),
              1);
    auto *bar = static_cast<QMainWindow *>(PmWidget(frame))->menuBar();
    QStringList titles;
    for (QAction *action : bar->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"&Files", "&Inspect", "&Help"}));
    // After the insertion, the items are reached through the bar's handle, as the next calls do.
    EXPECT_EQ(PmWidget(loaded), nullptr); // the bar took its items over

    char text[64] = "";
    WinSendMsg(menuBar, MM_QUERYITEMTEXT, MPFROM2SHORT(601, sizeof text), MPFROMP(text));
    EXPECT_STREQ(text, "~Object...\tCtrl+I");
    EXPECT_EQ(Attr(menuBar, 602), MIA_DISABLED);
    EXPECT_FALSE(PmChooseMenuItem(frame, 602));
    ASSERT_TRUE(PmChooseMenuItem(frame, 601));
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_MENUEND, WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 601);

    // Bad insertions change nothing.
    MENUITEM noSubmenu{MIT_END, MIS_TEXT | MIS_SUBMENU, 0, 603, client, 0};
    // The client is a valid window but not a menu, so it cannot serve as a submenu. SHORT1FROMMR
    // gives an unsigned 16-bit value, hence the cast of MIT_ERROR before comparing.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menuBar, MM_INSERTITEM, MPFROMP(&noSubmenu), MPFROMP("x"))),
              USHORT(MIT_ERROR));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menuBar, MM_INSERTITEM, MPVOID, MPFROMP("x"))),
              USHORT(MIT_ERROR));
    EXPECT_EQ(bar->actions().size(), 3);
    // A plain item at the end.
    MENUITEM last{MIT_END, MIS_TEXT, 0, 604, NULLHANDLE, 0};
    // MIT_END appends, and the answer is the index given: after entries 0 to 2 the new one is 3.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menuBar, MM_INSERTITEM, MPFROMP(&last), MPFROMP("~Last"))),
              3);
    EXPECT_EQ(bar->actions().back()->text(), "&Last");
}

TEST_F(MenuTest, ALoadedAcceleratorTableReplacesTheFramesAndTakesCtrlWithALetter) {
    ASSERT_TRUE(PmRegisterAccelTable(kCtrlAccels, kCtrlAccelTable, 2));
    EXPECT_EQ(WinLoadAccelTable(hab, NULLHANDLE, 999), NULLHANDLE);
    HACCEL table = WinLoadAccelTable(hab, NULLHANDLE, kCtrlAccels);
    ASSERT_NE(table, NULLHANDLE);
    // A refused call leaves the table with the caller, so the same handle can still be given to
    // the frame next.
    EXPECT_FALSE(WinSetAccelTable(hab, table, client)); // not a frame
    ASSERT_TRUE(WinSetAccelTable(hab, table, frame));
    EXPECT_FALSE(WinDestroyAccelTable(table)); // the frame owns it now

    // Ctrl+I as a keyboard types it (a control character), either case; a
    // plain i, or one with Alt too, is no accelerator.
    struct Press {
        char c;
        ULONG modifiers;
        bool command;
    };
    for (Press press : {Press{'i', AF_CONTROL, true}, Press{'I', AF_CONTROL, true},
                        Press{'i', 0, false}, Press{'i', AF_CONTROL | AF_ALT, false}}) {
        HeardLog().clear();
        // The press itself succeeds in all four cases; whether it was an accelerator shows only in
        // what the client hears.
        ASSERT_TRUE(PmPressChar(frame, press.c, press.modifiers));
        PmProcessPending();
        std::vector<ULONG> heard = Heard();
        // Where the key is no accelerator, the client is expected to hear nothing at all. The
        // ASSERT also keeps the loop from reading back() of an empty log.
        ASSERT_EQ(heard.size(), press.command ? 1u : 0u) << press.c << " " << press.modifiers;
        if (press.command) {
            EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 601);
        }
    }
    HeardLog().clear();
    ASSERT_TRUE(PmPressKey(frame, VK_F3)); // the new table's own rows only
    PmProcessPending();
    ASSERT_EQ(Heard(), (std::vector<ULONG>{WM_COMMAND}));
    EXPECT_EQ(SHORT1FROMMP(HeardLog().back().mp1), 274);

    HACCEL unused = WinLoadAccelTable(hab, NULLHANDLE, kCtrlAccels);
    // This table was never set on a frame, so the caller still owns it and may destroy it. The
    // handle is dead afterwards, and setting it must fail.
    EXPECT_TRUE(WinDestroyAccelTable(unused));
    EXPECT_FALSE(WinSetAccelTable(hab, unused, frame));
}

} // namespace
