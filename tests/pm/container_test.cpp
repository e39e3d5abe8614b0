// The container: full records, item order, emphasis, views and the
// context-menu notification.
#include "pm_fixture.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A record as the program uses them: RECORDCORE and application bytes.
struct TestRecord {
    // Has to stay the first member: the tests cast freely between TestRecord and RECORDCORE
    // pointers, which works because both have the same address.
    RECORDCORE core;
    uint32_t flag;
    int32_t index;
};

// Comes back in the low half of mp1 of each WM_CONTROL message that the tests look at.
constexpr ULONG kCnrId = 22998;

// Gives each test a container inside the client of a standard window, set to the tree view with
// mini icons, and helpers that wrap the record messages. Records belong to the container, so the
// tests hold plain pointers and free nothing but a record they did not insert.
class ContainerTest : public PmTest {
  protected:
    HWND frame = NULLHANDLE, client = NULLHANDLE, cnr = NULLHANDLE;
    // Pointers whose images differ.
    HPOINTER big = NULLHANDLE, mini = NULLHANDLE;

    void SetUp() override {
        PmTest::SetUp();
        // Static, so the pixels stay valid after SetUp returns; each run fills them with the same
        // colours again.
        static uint32_t red[16 * 16], blue[16 * 16];
        for (int i = 0; i < 256; ++i)
            red[i] = 0xFFFF0000, blue[i] = 0xFF0000FF;
        // Red is the normal icon and blue the mini icon, so a test can tell by resource id or by
        // pixel colour which of the two is shown.
        ASSERT_TRUE(PmRegisterPointer(640, 16, 16, red));
        ASSERT_TRUE(PmRegisterPointer(642, 16, 16, blue));
        big = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 640);
        mini = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 642);
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Test_client", "", 4,
                                   NULLHANDLE, 1, &client);
        ASSERT_NE(frame, NULLHANDLE);
        // Extended selection lets several records be selected at once, which the selection tests
        // rely on.
        cnr = WinCreateWindow(client, WC_CONTAINER, "", WS_VISIBLE | CCS_EXTENDSEL | CCS_MINIICONS,
                              0, 0, 300, 200, client, HWND_TOP, kCnrId, nullptr, nullptr);
        ASSERT_NE(cnr, NULLHANDLE);
        CNRINFO info{};
        info.cb = sizeof info;
        info.flWindowAttr = CV_TREE | CV_ICON | CV_MINI | CA_TREELINE;
        // CMA_FLWINDOWATTR limits the change to flWindowAttr; the fields of info left at zero are
        // not applied.
        ASSERT_TRUE(LONGFROMMR(
            WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR))));
    }

    TestRecord *Alloc(ULONG count) {
        // The 8 extra bytes for each record are flag and index, four each, so the size asked for
        // has to grow with TestRecord. The result is the head of a chain linked through
        // preccNextRecord, and the count travels in 16 bits.
        return reinterpret_cast<TestRecord *>(
            WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(8), MPFROMSHORT(count)));
    }
    // Fills and inserts one record at the end of its parent's children.
    ULONG Insert(TestRecord *record, TestRecord *parent, const char *text, ULONG attr,
                 int32_t index) {
        record->core.flRecordAttr = attr;
        // Both views get the same text, and the record keeps the pointer, so a test can later
        // change one of the two to see which field a view reads.
        record->core.pszTree = const_cast<char *>(text);
        record->core.pszIcon = const_cast<char *>(text);
        record->core.hptrIcon = big;
        record->core.hptrMiniIcon = mini;
        record->index = index;
        RECORDINSERT ri{};
        ri.cb = sizeof ri;
        // A small constant in a pointer field: it means "at the end" where a real pointer would
        // name the record to insert after.
        ri.pRecordOrder = reinterpret_cast<PRECORDCORE>(CMA_END);
        // Without a parent the record goes in at the top level.
        ri.pRecordParent = parent ? &parent->core : nullptr;
        ri.zOrder = CMA_TOP;
        ri.fInvalidateRecord = TRUE;
        ri.cRecordsInsert = 1;
        // The result is the number of records now in the whole container, not the number just
        // inserted: TreeTest gets 1, 2, 3, 4 for its four calls. Zero means refused.
        return ULONGFROMMP(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(&record->core), MPFROMP(&ri)));
    }
    TestRecord *Query(TestRecord *record, USHORT cmd) {
        // record may be null for CMA_FIRST, which asks for the first top-level record and needs no
        // starting point.
        return reinterpret_cast<TestRecord *>(WinSendMsg(cnr, CM_QUERYRECORD,
                                                         MPFROMP(record ? &record->core : nullptr),
                                                         MPFROM2SHORT(cmd, CMA_ITEMORDER)));
    }
    QTreeView *Tree() {
        // The casts are unchecked, so this is for use while the container shows its tree view; the
        // stacked widget has a different page for other views.
        return static_cast<QTreeView *>(
            static_cast<QStackedWidget *>(PmWidget(cnr))->currentWidget());
    }
};

// root, with A (and its child A1) and B under it.
class TreeTest : public ContainerTest {
  protected:
    TestRecord *root, *a, *a1, *b;
    void SetUp() override {
        ContainerTest::SetUp();
        TestRecord *list = Alloc(4);
        ASSERT_NE(list, nullptr);
        root = list;
        // The links are read before the first insertion, so finding the four records does not
        // depend on what inserting does to preccNextRecord.
        a = reinterpret_cast<TestRecord *>(root->core.preccNextRecord);
        a1 = reinterpret_cast<TestRecord *>(a->core.preccNextRecord);
        b = reinterpret_cast<TestRecord *>(a1->core.preccNextRecord);
        // The root is expanded and A collapsed, so the rows on screen are root, A and B, while A1
        // is in the container without a visible row. Several tests depend on that difference.
        ASSERT_EQ(Insert(root, nullptr, "root", CRA_EXPANDED, 0), 1u);
        ASSERT_EQ(Insert(a, root, "A", CRA_COLLAPSED, 1), 2u);
        ASSERT_EQ(Insert(a1, a, "A1", CRA_COLLAPSED, 2), 3u);
        ASSERT_EQ(Insert(b, root, "B", CRA_COLLAPSED, 3), 4u);
        PmProcessPending();
    }
};

// Walks the chain to its null end: each record has to carry its own size in cb, and the
// application bytes behind the core have to be zero as well.
TEST_F(ContainerTest, AllocatesOneZeroedChainOfFullRecords) {
    TestRecord *list = Alloc(3);
    ASSERT_NE(list, nullptr);
    int n = 0;
    for (TestRecord *r = list; r; r = reinterpret_cast<TestRecord *>(r->core.preccNextRecord)) {
        EXPECT_EQ(r->core.cb, sizeof(RECORDCORE));
        EXPECT_EQ(r->flag, 0u);
        EXPECT_EQ(r->index, 0);
        EXPECT_EQ(r->core.pszTree, nullptr);
        ++n;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Alloc(0), nullptr);
}

TEST_F(ContainerTest, CountIsSixteenBitsAtMost65535) {
    // The largest count that 16 bits hold; the walk below shows that the whole chain is linked,
    // not just that something came back.
    TestRecord *list = Alloc(65535);
    ASSERT_NE(list, nullptr);
    int n = 0;
    for (RECORDCORE *r = &list->core; r; r = r->preccNextRecord)
        ++n;
    EXPECT_EQ(n, 65535);
    // 65,536 does not fit the count: it reads as 0 and gives nothing.
    EXPECT_EQ(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(8), MPFROMLONG(65536)), nullptr);
}

TEST_F(TreeTest, QueriesWalkItemOrder) {
    EXPECT_EQ(Query(nullptr, CMA_FIRST), root);
    // CMA_NEXT stays among siblings: the root has children but no sibling, so the answer is null.
    // Likewise A leads to B and skips A1, which is a child of A.
    EXPECT_EQ(Query(root, CMA_NEXT), nullptr);
    EXPECT_EQ(Query(root, CMA_FIRSTCHILD), a);
    EXPECT_EQ(Query(a, CMA_NEXT), b);
    EXPECT_EQ(Query(b, CMA_NEXT), nullptr);
    EXPECT_EQ(Query(b, CMA_PREV), a);
    EXPECT_EQ(Query(a, CMA_FIRSTCHILD), a1);
    EXPECT_EQ(Query(a1, CMA_FIRSTCHILD), nullptr);
    EXPECT_EQ(Query(a1, CMA_PARENT), a);
    CNRINFO info{};
    // The second parameter tells the container how many bytes of info it may fill.
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
    EXPECT_EQ(info.cRecords, 4u);
    EXPECT_EQ(info.flWindowAttr, CV_TREE | CV_ICON | CV_MINI | CA_TREELINE);
}

TEST_F(TreeTest, RefusesRecordsItDoesNotOwnOrHasInserted) {
    // Lives on the stack and did not come from CM_ALLOCRECORD, so the container has to refuse it
    // both as a record and, below, as a parent.
    TestRecord foreign{};
    EXPECT_EQ(Insert(&foreign, nullptr, "x", 0, 9), 0u);
    // Insert writes the text and attributes before it sends the message, so A carries the text
    // "again" from here on although the insertion is refused.
    EXPECT_EQ(Insert(a, nullptr, "again", 0, 9), 0u);
    TestRecord *loose = Alloc(1);
    EXPECT_EQ(Insert(loose, &foreign, "orphan", 0, 9), 0u);
    // CM_FREERECORD takes an array of record pointers and a count. A record that is still inserted
    // is not freed; loose, whose insertion failed, is still free to go.
    PRECORDCORE inserted[] = {&a->core};
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_FREERECORD, MPFROMP(inserted), MPFROMSHORT(1))));
    PRECORDCORE free[] = {&loose->core};
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_FREERECORD, MPFROMP(free), MPFROMSHORT(1))));
}

TEST_F(TreeTest, ExpandedStateFollowsTheAttributesAndTheUser) {
    EXPECT_TRUE(PmIsRecordExpanded(cnr, &root->core));
    EXPECT_FALSE(PmIsRecordExpanded(cnr, &a->core));
    QTreeView *tree = Tree();
    // The inner index is the root's row, the outer one its first child.
    QModelIndex indexA = tree->model()->index(0, 0, tree->model()->index(0, 0));
    ASSERT_EQ(indexA.data().toString(), QStringLiteral("A"));
    // Expanding through the view takes the path of a user's click. The container has to write the
    // change back into the record, setting one of the two bits and clearing the other.
    tree->expand(indexA);
    EXPECT_TRUE(a->core.flRecordAttr & CRA_EXPANDED);
    EXPECT_FALSE(a->core.flRecordAttr & CRA_COLLAPSED);
    tree->collapse(indexA);
    EXPECT_TRUE(a->core.flRecordAttr & CRA_COLLAPSED);
}

TEST_F(TreeTest, ShowsTreeTextOrIconTextAndTheMiniIcon) {
    EXPECT_EQ(PmRecordShownText(cnr, &a->core), "A");
    EXPECT_EQ(PmRecordShownIcon(cnr, &a->core), mini);
    EXPECT_EQ(PmPointerResourceId(PmRecordShownIcon(cnr, &a->core)), 642u);

    // A new text shows once the record is invalidated.
    a->core.pszTree = const_cast<char *>("A refreshed");
    // The container still shows the text it read at insertion; changing pszTree alone has no
    // effect on the view.
    EXPECT_EQ(PmRecordShownText(cnr, &a->core), "A");
    PRECORDCORE records[] = {&a->core};
    // The low half is the number of pointers in the array, the high half says what changed.
    WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(records), MPFROM2SHORT(1, CMA_TEXTCHANGED));
    EXPECT_EQ(PmRecordShownText(cnr, &a->core), "A refreshed");

    CNRINFO info{};
    info.cb = sizeof info;
    // Without CV_TREE the container shows pszIcon, which still holds "A" because only pszTree was
    // changed above.
    info.flWindowAttr = CV_ICON | CV_MINI;
    WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_ARRANGE, 0, 0)));
    EXPECT_EQ(PmRecordShownText(cnr, &a->core), "A"); // pszIcon
}

TEST_F(TreeTest, SelectedRecordsAreFoundInItemOrder) {
    // Chosen in the reverse of item order, so the queries below show that records are found by
    // their place in the tree and not by when they were selected.
    ASSERT_TRUE(PmSelectRecords(cnr, {&b->core, &a1->core}));
    EXPECT_TRUE(b->core.flRecordAttr & CRA_SELECTED);
    auto next = [this](void *after) {
        // CMA_FIRST starts the search, and each record found is passed back in to continue after
        // it until null comes.
        return WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, MPFROMP(after), MPFROMSHORT(CRA_SELECTED));
    };
    void *first = next(reinterpret_cast<void *>(CMA_FIRST));
    EXPECT_EQ(first, a1); // inside collapsed A, still before B
    EXPECT_EQ(next(first), b);
    EXPECT_EQ(next(b), nullptr);
    // The record's flag and the emphasis in the view are two separate states; this test checks
    // that they agree after a change from either side.
    EXPECT_EQ(PmQueryDrawnEmphasis(cnr, &b->core), CRA_SELECTED);

    // Selection set by message shows in the view too.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&b->core), MPFROM2SHORT(FALSE, CRA_SELECTED));
    EXPECT_FALSE(b->core.flRecordAttr & CRA_SELECTED);
    EXPECT_EQ(PmQueryDrawnEmphasis(cnr, &b->core), 0u);
}

TEST_F(TreeTest, SourceEmphasisIsADottedOutline) {
    QWidget *viewport = Tree()->viewport();
    // Grabs the viewport as drawn now and counts the black pixels of its uppermost line; each
    // comparison adds 0 or 1.
    auto blackOnTopRow = [viewport] {
        QImage image = viewport->grab().toImage();
        int black = 0;
        for (int x = 0; x < image.width(); ++x)
            black += image.pixelColor(x, 0) == QColor(Qt::black);
        return black;
    };
    // Nothing else paints black on this line, so the counts that follow come from the outline
    // alone.
    EXPECT_EQ(blackOnTopRow(), 0);

    // The container itself: a dotted line round its whole area.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, 0, MPFROM2SHORT(TRUE, CRA_SOURCE));
    // A null record stands for the container itself.
    EXPECT_EQ(PmQueryDrawnEmphasis(cnr, nullptr), CRA_SOURCE);
    int dots = blackOnTopRow();
    // A dotted line blackens about half of the pixels, and the limits leave room for either phase:
    // in a viewport 300 wide, more than 75 and fewer than 225. A solid line would give 300 and
    // fail.
    EXPECT_GT(dots, viewport->width() / 4);
    EXPECT_LT(dots, viewport->width() * 3 / 4);
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, 0, MPFROM2SHORT(FALSE, CRA_SOURCE));
    EXPECT_EQ(blackOnTopRow(), 0);

    // A record: the outline round its row (the root's row is the top one).
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&root->core), MPFROM2SHORT(TRUE, CRA_SOURCE));
    EXPECT_TRUE(root->core.flRecordAttr & CRA_SOURCE);
    EXPECT_EQ(PmQueryDrawnEmphasis(cnr, &root->core), CRA_SOURCE);
    // The row need not span the viewport, so here any black pixel will do.
    EXPECT_GT(blackOnTopRow(), 0);
    void *found = WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, reinterpret_cast<MPARAM>(CMA_FIRST),
                             MPFROMSHORT(CRA_SOURCE));
    EXPECT_EQ(found, root);
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&root->core), MPFROM2SHORT(FALSE, CRA_SOURCE));
    EXPECT_EQ(PmQueryDrawnEmphasis(cnr, &root->core), 0u);
    EXPECT_EQ(blackOnTopRow(), 0);
}

TEST_F(TreeTest, RightClickTellsTheOwnerWhichRecordWithoutSelecting) {
    QTreeView *tree = Tree();
    QModelIndex indexB = tree->model()->index(1, 0, tree->model()->index(0, 0));
    // The row's rectangle is in viewport coordinates, which is why the events go to the viewport
    // and carry a separately mapped global position.
    QPoint at = tree->visualRect(indexB).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &press);
    // A press sent by hand does not bring a context-menu event with it, so the test sends both, in
    // the order in which a real click delivers them. sendEvent returns after the event is handled,
    // so the log can be read at once.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &menu);

    ASSERT_FALSE(HeardLog().empty());
    const Heard &heard = HeardLog().back();
    EXPECT_EQ(heard.hwnd, client);
    EXPECT_EQ(heard.msg, ULONG(WM_CONTROL));
    // mp1 packs two halves: the container's id in the low one and the notification code in the
    // high one. mp2 is the record itself.
    EXPECT_EQ(SHORT1FROMMP(heard.mp1), kCnrId);
    EXPECT_EQ(SHORT2FROMMP(heard.mp1), CN_CONTEXTMENU);
    EXPECT_EQ(heard.mp2, b);
    EXPECT_FALSE(b->core.flRecordAttr & CRA_SELECTED);

    // From the keyboard: the cursored record.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&a->core), MPFROM2SHORT(TRUE, CRA_CURSORED));
    // The point lies at the very top, on the root's row. Hearing A all the same shows that a
    // keyboard menu goes by the cursor and not by the position.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                          tree->viewport()->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(tree->viewport(), &key);
    EXPECT_EQ(HeardLog().back().mp2, a);

    ASSERT_TRUE(PmContextMenu(cnr, nullptr));
    EXPECT_EQ(HeardLog().back().msg, ULONG(WM_CONTROL));
    // A menu for no record still reaches the owner, with null in place of the record, so an owner
    // has to check mp2 before using it.
    EXPECT_EQ(HeardLog().back().mp2, nullptr);
}

TEST_F(TreeTest, DestroyingTheContainerFreesItsRecords) {
    // The program frees its texts itself; the records go with the window.
    ASSERT_TRUE(WinDestroyWindow(cnr));
    // The handle is stale now; a message to it has to give null and not reach the freed records.
    EXPECT_EQ(WinSendMsg(cnr, CM_QUERYRECORD, 0, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER)), nullptr);
    // Lets deferred work run after the records are gone, so that a late paint or deletion touching
    // one would show up here.
    PmProcessPending();
}

// Records inserted a chain at a time.
class ChainTest : public ContainerTest {
  protected:
    // Fills as many records of the chain as there are `texts` and inserts them with one
    // message among the parent's children: at the end, first, or after `after`.
    ULONG InsertChain(TestRecord *first, TestRecord *parent, const std::vector<const char *> &texts,
                      PRECORDCORE after = reinterpret_cast<PRECORDCORE>(CMA_END)) {
        // The chain needs at least as many records as there are texts. After the last text record
        // may become null, but it is not used again.
        TestRecord *record = first;
        for (const char *text : texts) {
            record->core.pszTree = record->core.pszIcon = const_cast<char *>(text);
            record->core.hptrIcon = big;
            record->core.hptrMiniIcon = mini;
            // Overwrites whatever attributes the record had. A test that wants a record collapsed
            // or emphasized has to set that after this call or insert the chain itself.
            record->core.flRecordAttr = CRA_EXPANDED;
            record = reinterpret_cast<TestRecord *>(record->core.preccNextRecord);
        }
        RECORDINSERT ri{};
        ri.cb = sizeof ri;
        ri.pRecordOrder = after;
        ri.pRecordParent = parent ? &parent->core : nullptr;
        ri.zOrder = CMA_TOP;
        ri.fInvalidateRecord = TRUE;
        // The container takes this many records from the chain, starting at first.
        ri.cRecordsInsert = ULONG(texts.size());
        return ULONGFROMMP(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(&first->core), MPFROMP(&ri)));
    }
    static TestRecord *Next(TestRecord *record) {
        return reinterpret_cast<TestRecord *>(record->core.preccNextRecord);
    }
    QModelIndex IndexOf(const char *text) {
        QAbstractItemModel *model = Tree()->model();
        // Searches all levels from the first top-level row for a text that matches in full, and
        // stops at one hit. If nothing matches, the result is an invalid index, whose visual
        // rectangle is empty.
        QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, QString::fromLatin1(text), 1,
                         Qt::MatchExactly | Qt::MatchRecursive);
        return found.empty() ? QModelIndex() : found.front();
    }
};

TEST_F(ChainTest, OneInsertMessageIsOneNotificationOfTheViews) {
    std::vector<std::pair<int, int>> inserted; // first and last row of each notification
    // Records every rowsInserted signal of the model, so the number of entries shows how often the
    // views were told.
    QObject::connect(Tree()->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) {
                         inserted.push_back({first, last});
                     });
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    TestRecord *children = Alloc(3);
    ASSERT_EQ(InsertChain(children, top, {"A", "B", "C"}), 4u);
    // One entry for the root and one for the rows 0 to 2 together; inserting the children one by
    // one would have given three entries instead.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}}));
    EXPECT_EQ(Query(top, CMA_FIRSTCHILD), children);
    EXPECT_EQ(Query(children, CMA_NEXT), Next(children));
    EXPECT_EQ(Query(Next(Next(children)), CMA_PARENT), top);
    EXPECT_EQ(PmRecordShownText(cnr, &Next(children)->core), "B");

    // A chain holding a record already in goes in not at all.
    TestRecord *more = Alloc(2);
    // Links the new record to A, which is already in the container, so the chain is D followed by
    // A.
    more->core.preccNextRecord = &children->core;
    inserted.clear();
    EXPECT_EQ(InsertChain(more, top, {"D", "A"}), 0u);
    EXPECT_TRUE(inserted.empty());
    // C is still the last child: D was not added before the container came upon A.
    EXPECT_EQ(Query(Next(Next(children)), CMA_NEXT), nullptr);
    CNRINFO info{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
    EXPECT_EQ(info.cRecords, 4u);
}

TEST_F(ChainTest, AMultiLineRecordKeepsItsHeightWithItsIconBesideItsFirstLine) {
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    TestRecord *children = Alloc(3);
    ASSERT_EQ(InsertChain(children, top, {"one", "first\nsecond\nthird\nfourth", "two"}), 4u);
    PmProcessPending();
    QTreeView *tree = Tree();
    // The unit for the heights below: with a line spacing of 15, a row of four lines has to be at
    // least 60 high.
    int line = tree->fontMetrics().lineSpacing();
    QRect one = tree->visualRect(IndexOf("one"));
    QRect two = tree->visualRect(IndexOf("two"));
    QRect many = tree->visualRect(IndexOf("first\nsecond\nthird\nfourth"));
    EXPECT_EQ(one.height(), two.height());
    EXPECT_EQ(one.height(), tree->visualRect(IndexOf("root")).height());
    EXPECT_GE(many.height(), 4 * line);

    // The mini icon (blue) of the multi-line record lies beside its first line.
    QImage image = tree->viewport()->grab().toImage();
    // Rows are scanned from top to bottom, so first keeps the uppermost blue line of pixels and
    // last ends up as the lowest. The strip of 40 pixels from the row's left edge is where the
    // icon lies.
    int first = -1, last = -1;
    for (int y = many.top(); y <= many.bottom(); ++y)
        for (int x = many.left(); x < many.left() + 40 && x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::blue)) {
                if (first < 0) first = y;
                last = y;
            }
    ASSERT_GE(first, 0) << "no icon drawn";
    // The icon's upper edge falls within the first line of text; an icon centred in the tall row
    // would start further down.
    EXPECT_LT(first - many.top(), line);
    // The lower edge is bounded by the taller of text line and 16-pixel icon, plus 4 pixels of
    // slack: with a line of 15 that makes 20.
    EXPECT_LE(last - many.top(), std::max(line, 16) + 4);
    // The dotted line from the tree joins it there too.
    int joined = -1;
    // Looks at the 4 pixels left of the row, where the tree line ends. joined keeps the lowest
    // gray pixel, so everything gray in that strip has to lie beside the first line.
    for (int y = many.top(); y <= many.bottom(); ++y)
        for (int x = many.left() - 4; x < many.left(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::gray)) joined = y;
    ASSERT_GE(joined, 0) << "no tree line drawn";
    EXPECT_LT(joined - many.top(), line);

    // Made one line again, it takes the height of the others.
    TestRecord *middle = Next(children);
    middle->core.pszTree = const_cast<char *>("single");
    PRECORDCORE records[] = {&middle->core};
    WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(records), MPFROM2SHORT(1, CMA_TEXTCHANGED));
    PmProcessPending();
    // The row has to be measured again when its text changes; a height kept from the four lines
    // would fail here.
    EXPECT_EQ(tree->visualRect(IndexOf("single")).height(), one.height());
}

TEST_F(ChainTest, AWideTextScrollsSideways) {
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    PmProcessPending();
    QTreeView *tree = Tree();
    // The short text fits, so there is nothing to scroll yet.
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);

    std::string wide(200, 'W');
    TestRecord *child = Alloc(1);
    ASSERT_EQ(InsertChain(child, top, {wide.c_str()}), 2u);
    PmProcessPending();
    int textWidth = tree->fontMetrics().horizontalAdvance(QString::fromStdString(wide));
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    // At least the text's width, because the icon and the indentation need room in the same
    // column.
    EXPECT_GE(tree->header()->sectionSize(0), textWidth);

    // A record whose text grows widens the column at once.
    std::string wider(400, 'W');
    top->core.pszTree = const_cast<char *>(wider.c_str());
    PRECORDCORE records[] = {&top->core};
    WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(records), MPFROM2SHORT(1, CMA_TEXTCHANGED));
    // Read without PmProcessPending, so the column has to be widened while the message is handled.
    // 400 letters are twice the 200 measured above.
    EXPECT_GE(tree->header()->sectionSize(0), 2 * textWidth);
}

// A record deep in a collapsed parent brought into view: expanded, its
// rectangle below the viewport, then scrolled to; the cursor follows the keys.
TEST_F(ChainTest, ARecordIsExpandedToAndScrolledIntoView) {
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    TestRecord *parent = Alloc(1);
    ASSERT_EQ(InsertChain(parent, top, {"parent"}), 2u);
    // InsertChain left the parent marked as expanded; it has to be collapsed for the first
    // rectangle query below to fail.
    parent->core.flRecordAttr = CRA_COLLAPSED;
    std::vector<std::string> texts;
    for (int i = 0; i < 200; i++)
        texts.push_back("child " + std::to_string(i));
    // Filled in a second loop, when texts no longer grows: adding strings can move them and leave
    // earlier c_str() pointers dangling.
    std::vector<const char *> pointers;
    for (const std::string &text : texts)
        pointers.push_back(text.c_str());
    TestRecord *children = Alloc(200);
    // The root, the parent and 200 children.
    ASSERT_EQ(InsertChain(children, parent, pointers), 202u);
    TestRecord *deep = children;
    // 150 steps from "child 0" lead to "child 150".
    for (int i = 0; i < 150; i++)
        deep = Next(deep);
    for (TestRecord *c = children; c; c = Next(c))
        c->core.flRecordAttr = CRA_COLLAPSED;
    Tree()->collapse(IndexOf("parent"));
    PmProcessPending();

    QUERYRECORDRECT query{sizeof(QUERYRECORDRECT), &deep->core, FALSE, CMA_TEXT};
    RECTL rect{}, view{};
    // A record under a collapsed parent has no row, so there is no rectangle to give.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_QUERYRECORDRECT, MPFROMP(&rect), MPFROMP(&query))));
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_EXPANDTREE, MPFROMP(&parent->core), 0)));
    EXPECT_TRUE(parent->core.flRecordAttr & CRA_EXPANDED);
    EXPECT_TRUE(PmIsRecordExpanded(cnr, &parent->core));
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_QUERYRECORDRECT, MPFROMP(&rect), MPFROMP(&query))));
    ASSERT_TRUE(LONGFROMMR(
        WinSendMsg(cnr, CM_QUERYVIEWPORTRECT, MPFROMP(&view), MPFROM2SHORT(CMA_WINDOW, FALSE))));
    // Presentation Manager counts y upwards, so the top has the larger value; Qt's rectangles in
    // this test count downwards.
    EXPECT_GT(view.yTop, view.yBottom);
    EXPECT_LT(rect.yTop, view.yBottom) << "the record starts below the viewport";
    EXPECT_EQ(rect.yTop - rect.yBottom, Tree()->visualRect(IndexOf("child 150")).height());

    // Scrolls by the distance between the two lower edges, which puts the record at the bottom of
    // the view. With the view's bottom at 0 and the record's at -2000 the amount is 2000; a
    // positive amount moves down the list.
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_SCROLLWINDOW, MPFROMSHORT(CMA_VERTICAL),
                                      MPFROMLONG(view.yBottom - rect.yBottom))));
    WinSendMsg(cnr, CM_QUERYRECORDRECT, MPFROMP(&rect), MPFROMP(&query));
    EXPECT_GE(rect.yBottom, view.yBottom);
    EXPECT_LE(rect.yTop, view.yTop);
    // A point 4 pixels in and just above the lower edge, so it falls in the last row on screen.
    EXPECT_EQ(Tree()->indexAt(Tree()->viewport()->rect().bottomLeft() + QPoint(4, -2)),
              IndexOf("child 150"))
        << "the record is the last row in view";
    // Back up: the top row is in view again.
    WinSendMsg(cnr, CM_SCROLLWINDOW, MPFROMSHORT(CMA_VERTICAL), MPFROMLONG(-100000));
    // The amount is far larger than the list, so the scroll has to stop at the top.
    EXPECT_EQ(Tree()->verticalScrollBar()->value(), 0);
    // 0 names no direction, and the message is refused.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_SCROLLWINDOW, MPFROMSHORT(0), MPFROMLONG(1))));

    // The cursor: set by the program, moved by the keys, one record at a time.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&children->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The key goes through the view. The cursor bit has to leave the first child and appear on the
    // second, since just one record holds the cursor.
    QCoreApplication::sendEvent(Tree(), &down);
    EXPECT_FALSE(children->core.flRecordAttr & CRA_CURSORED);
    EXPECT_TRUE(Next(children)->core.flRecordAttr & CRA_CURSORED);
    EXPECT_EQ(
        WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_CURSORED)),
        &Next(children)->core);
}

// Emphasis given at insertion shows, and queries find few or many selected
// records in item order.
TEST_F(ChainTest, SelectionAndCursorAreFoundInItemOrderFewOrMany) {
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    std::vector<std::string> texts;
    for (int i = 0; i < 100; i++)
        texts.push_back("child " + std::to_string(i));
    std::vector<const char *> pointers;
    for (const std::string &text : texts)
        pointers.push_back(text.c_str());
    TestRecord *children = Alloc(100);
    for (TestRecord *c = children; c; c = Next(c))
        c->core.flRecordAttr = CRA_COLLAPSED;
    TestRecord *third = Next(Next(children));
    // Inserted without InsertChain, which would overwrite the attributes and lose the emphasis set
    // on the third record.
    RECORDINSERT ri{sizeof ri, reinterpret_cast<PRECORDCORE>(CMA_END), &top->core, TRUE, CMA_TOP,
                    100};
    // The chain's texts, then the third record selected and cursored as it goes in.
    TestRecord *record = children;
    for (const char *text : pointers) {
        record->core.pszTree = record->core.pszIcon = const_cast<char *>(text);
        record = Next(record);
    }
    third->core.flRecordAttr |= CRA_SELECTED | CRA_CURSORED;
    // The root and 100 children.
    ASSERT_EQ(ULONGFROMMP(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(&children->core), MPFROMP(&ri))),
              101u);
    auto query = [this](const void *after, ULONG emphasis) {
        return static_cast<PRECORDCORE>(PVOIDFROMMR(
            WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, MPFROMP(after), MPFROMSHORT(emphasis))));
    };
    const void *first = reinterpret_cast<const void *>(CMA_FIRST);
    EXPECT_EQ(query(first, CRA_SELECTED), &third->core);
    EXPECT_EQ(query(first, CRA_CURSORED), &third->core);
    // There is one cursor, so a search after the record that has it finds nothing.
    EXPECT_EQ(query(&third->core, CRA_CURSORED), nullptr);
    // The cursor is set too, but the drawn emphasis reported for the record is the selection
    // alone.
    EXPECT_EQ(PmQueryDrawnEmphasis(cnr, &third->core), CRA_SELECTED);

    // With 10, every second child is chosen: 0, 2, 4 and so on to 18. With 100, every child is
    // chosen and the root is added, 101 records in all.
    for (size_t many : {size_t(10), size_t(100)}) {
        std::vector<const RECORDCORE *> chosen;
        // A few apart, or every one: more than the views are asked for.
        for (TestRecord *c = children; c && chosen.size() < many;
             c = many == 100 ? Next(c) : Next(Next(c)))
            chosen.push_back(&c->core);
        // Added last on purpose, out of item order, since the root comes before its children.
        if (many == 100) chosen.push_back(&top->core);
        ASSERT_TRUE(PmSelectRecords(cnr, chosen));
        std::vector<const RECORDCORE *> found;
        // Each record found is the starting point of the next search, so the loop collects the
        // whole selection in the order in which the container gives it.
        for (PRECORDCORE r = query(first, CRA_SELECTED); r; r = query(r, CRA_SELECTED))
            found.push_back(r);
        // Moves the last element to the front: child 0 to child 99 and root become root and child
        // 0 to child 99, which is item order.
        if (many == 100) std::rotate(chosen.rbegin(), chosen.rbegin() + 1, chosen.rend());
        EXPECT_EQ(found, chosen) << many;
    }
}

TEST_F(ChainTest, EnterAndADoubleClickTellTheOwnerWhichRecord) {
    TestRecord *first = Alloc(2);
    ASSERT_EQ(InsertChain(first, nullptr, {"one", "two"}), 2u);
    PmProcessPending();
    // Holds copies, because the structure behind mp2 need not outlive the message.
    std::vector<NOTIFYRECORDENTER> heard;
    ProcHook() = [&](HWND, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT *) {
        if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == kCnrId && SHORT2FROMMP(mp1) == CN_ENTER)
            heard.push_back(*static_cast<NOTIFYRECORDENTER *>(PVOIDFROMMP(mp2)));
        return false;
    };
    // The cursor is on "two" while the double click below lands on "one", so the two notifications
    // show that Enter goes by the cursor and the mouse by the position.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&Next(first)->core),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    QTreeView *tree = Tree();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(tree, &enter);
    QPoint at = tree->visualRect(IndexOf("one")).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, tree->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &click);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].hwndCnr, cnr);
    // fKey tells the two apart: TRUE for Enter, FALSE for the double click.
    EXPECT_EQ(heard[0].fKey, ULONG(TRUE));
    EXPECT_EQ(heard[0].pRecord, &Next(first)->core);
    EXPECT_EQ(heard[1].fKey, ULONG(FALSE));
    EXPECT_EQ(heard[1].pRecord, &first->core);
}

// What Qt's model tester finds wrong, from the installation until the end of the scope.
class ModelComplaints {
  public:
    ModelComplaints() {
        // The list is static because Qt's message handler is a plain function with no object
        // behind it. Complaints are therefore shared by all instances, and each new one starts by
        // emptying the list, so use one at a time.
        Found().clear();
        previous = qInstallMessageHandler(Take);
    }
    // Puts the earlier handler back, so messages of later tests go where they went before.
    ~ModelComplaints() { qInstallMessageHandler(previous); }
    static QStringList &Found() {
        static QStringList found;
        return found;
    }

  private:
    static void Take(QtMsgType type, const QMessageLogContext &context, const QString &text) {
        // The category may be null, so it is checked before strcmp. Messages that do not match are
        // dropped and do not reach the earlier handler while this one is installed.
        if (type != QtDebugMsg && context.category &&
            std::strcmp(context.category, "qt.modeltest") == 0)
            Found() << text;
    }
    QtMessageHandler previous;
};

TEST_F(ChainTest, TheRecordModelKeepsQtsModelRulesFilledExpandedChangedAndDestroyed) {
    ModelComplaints complaints;
    // Fetched once and kept: the model is the same through the view changes below and is looked at
    // once more after the window is destroyed.
    QAbstractItemModel *model = Tree()->model();
    // Owned by the model: it watches every change until the model goes.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning,
                                 model);

    // Filled: chains at the end, first and in the middle, at several levels.
    TestRecord *top = Alloc(2);
    ASSERT_EQ(InsertChain(top, nullptr, {"root", "second root"}), 2u);
    TestRecord *children = Alloc(2);
    ASSERT_EQ(InsertChain(children, top, {"A", "C"}), 4u);
    TestRecord *first = Alloc(1);
    // CMA_FIRST puts the chain before A; the next one is inserted after A by giving A's pointer.
    // The root's children are then first, A, B, "B\nmore" and C.
    ASSERT_EQ(InsertChain(first, top, {"first"}, reinterpret_cast<PRECORDCORE>(CMA_FIRST)), 5u);
    TestRecord *middle = Alloc(2);
    ASSERT_EQ(InsertChain(middle, top, {"B", "B\nmore"}, &children->core), 7u);
    TestRecord *grandchildren = Alloc(3);
    // Under C, a level deeper; the total is now 10.
    ASSERT_EQ(InsertChain(grandchildren, Next(children), {"C1", "C2", "C3"}), 10u);
    PmProcessPending();
    QModelIndex root = model->index(0, 0);
    ASSERT_EQ(model->rowCount(root), 5);
    EXPECT_EQ(model->index(0, 0, root).data().toString(), QStringLiteral("first"));
    EXPECT_EQ(model->index(2, 0, root).data().toString(), QStringLiteral("B"));
    EXPECT_EQ(model->index(4, 0, root).data().toString(), QStringLiteral("C"));

    // Expanded and collapsed, by the records' attributes and by the user.
    QTreeView *tree = Tree();
    tree->expandAll();
    // Row 4 is C, which has three children, so this hides rows that exist.
    tree->collapse(model->index(4, 0, root));
    PmProcessPending();

    // Changed: records one by one and all at once, emphasis, and the icon view's texts.
    Next(children)->core.pszTree = const_cast<char *>("C changed\nover two lines");
    PRECORDCORE changed[] = {&Next(children)->core, &first->core};
    WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(changed), MPFROM2SHORT(2, CMA_TEXTCHANGED));
    // No array and a count of 0 mean all records.
    WinSendMsg(cnr, CM_INVALIDATERECORD, 0, MPFROM2SHORT(0, CMA_TEXTCHANGED));
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&middle->core),
               MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED | CRA_SOURCE));
    CNRINFO info{};
    info.cb = sizeof info;
    // Over to the icon view and back, so the model changes its texts twice and ends in the tree
    // view.
    for (ULONG view : {ULONG(CV_ICON | CV_MINI), ULONG(CV_TREE | CV_ICON | CV_MINI)}) {
        info.flWindowAttr = view;
        WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    }
    PmProcessPending();

    // Destroyed: every record goes at once.
    ASSERT_TRUE(WinDestroyWindow(cnr));
    // The model object has to outlive WinDestroyWindow for this call, and must report no rows now
    // that the records are gone. After the next PmProcessPending it may be deleted, so it is not
    // used again.
    EXPECT_EQ(model->rowCount(QModelIndex()), 0);
    PmProcessPending();
    // Checked after the pending work, so complaints raised while the window goes are counted too.
    EXPECT_TRUE(complaints.Found().isEmpty()) << complaints.Found().join('\n').toStdString();
}

// Qt's own delegate with the icon of a multi-line text at its top.
class TopIconDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        // Has to come first: it fills in the text that is examined next. Qt puts a line separator
        // character where the text had a newline, which is why the test is not for "\n".
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.contains(QChar::LineSeparator)) {
            option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
            option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
        }
    }
};

TEST_F(ChainTest, RowsLookAsQtsOwnDelegateDrawsThem) {
    CNRINFO info{};
    info.cb = sizeof info;
    // CA_TREELINE is left out, unlike in SetUp, because the plain view used for comparison does
    // not draw the container's tree lines.
    info.flWindowAttr = CV_TREE | CV_ICON | CV_MINI;
    WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    TestRecord *children = Alloc(4);
    ASSERT_EQ(
        InsertChain(children, top,
                    {"one", "\x8f\xe0\xa8\xa2\xa5\xe2 (cp866)", "first\nsecond line", "last"}),
        5u);
    // A selected row with the cursor brings the highlight and the focus frame into the comparison.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&Next(children)->core),
               MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    PmProcessPending();

    QTreeView *tree = Tree();
    // Same parent, geometry, model and selection as the container's own tree, so a difference in
    // the images can come only from how the rows are drawn. As a local object it is destroyed
    // before its parent and removes itself from it.
    QTreeView plain(tree->parentWidget());
    plain.setGeometry(tree->geometry());
    plain.setHeaderHidden(true);
    plain.setIconSize(tree->iconSize());
    plain.setItemDelegate(new TopIconDelegate(&plain));
    plain.setModel(tree->model());
    // Has to follow setModel, which gives the view a selection model of its own.
    plain.setSelectionModel(tree->selectionModel());
    // A stretched last section would override the width set on the next line.
    plain.header()->setStretchLastSection(false);
    plain.header()->resizeSection(0, tree->header()->sectionSize(0));
    // InsertChain marked the records as expanded, so the plain view has to be expanded to show the
    // same rows.
    plain.expandAll();
    plain.show();
    PmProcessPending();
    // The focused view draws a focus frame round its current row.
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    QImage ours = tree->viewport()->grab().toImage();
    // Focus moves before the second grab: each view is pictured while it has the focus, otherwise
    // one image would lack the focus frame.
    plain.setFocus();
    ASSERT_TRUE(plain.hasFocus());
    QImage theirs = plain.viewport()->grab().toImage();
    ASSERT_EQ(ours.size(), theirs.size());
    int differ = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            differ += ours.pixel(x, y) != theirs.pixel(x, y);
    // No tolerance: a single differing pixel fails.
    EXPECT_EQ(differ, 0);
}

TEST_F(ChainTest, ScreenReadersSeeEachRowAsACellNamedByItsText) {
    TestRecord *top = Alloc(1);
    ASSERT_EQ(InsertChain(top, nullptr, {"root"}), 1u);
    TestRecord *children = Alloc(2);
    ASSERT_EQ(InsertChain(children, top, {"A", "B\nmore"}), 3u);
    PmProcessPending();
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(Tree());
    ASSERT_NE(view, nullptr);
    // Qt offers a tree to screen readers as a table whose rows are the visible ones counted from
    // the top: root is 0, A is 1 and B is 2, whatever their depth.
    QAccessibleTableInterface *table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    const char *names[] = {"root", "A", "B\nmore"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *cell = table->cellAt(i, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::TreeItem);
        // The name keeps the newline of a text of two lines.
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromLatin1(names[i]));
    }
}

} // namespace

namespace {

TEST_F(TreeTest, TheCursoredRecordFollowsTheCursor) {
    auto cursored = [this] {
        return WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, MPFROMLONG(CMA_FIRST),
                          MPFROMSHORT(CRA_CURSORED));
    };
    // Moves the cursor through the view alone, to A; the container has to notice and set the
    // record's bit.
    Tree()->setCurrentIndex(Tree()->model()->index(0, 0, Tree()->model()->index(0, 0)));
    EXPECT_EQ(cursored(), a);
    Tree()->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(Tree(), &down);
    // A is collapsed, so the row below it is B and not A1.
    EXPECT_EQ(cursored(), b);
    EXPECT_FALSE(a->core.flRecordAttr & CRA_CURSORED);
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&root->core), MPFROM2SHORT(TRUE, CRA_CURSORED));
    // The program's own message moves the cursor too, and it has to take the bit away from B.
    EXPECT_EQ(cursored(), root);
    EXPECT_FALSE(b->core.flRecordAttr & CRA_CURSORED);
}

} // namespace
