// Creating the main window, whose container gets one record per store record,
// against its lower bound: the same descriptions made by DescribeObject, then
// a bare Qt tree widget filled with those texts and icons. The bare widget
// with finished texts (no descriptions) is measured beside, in the same
// iterations. Then expanding every level of the full tree and scrolling it
// from top to bottom, in the container and in the bare widget.
#include "bench/generator.h"
#include "bench/skip_sleep.h"
#include "bench/work_dir.h"
#include "platform/pm/pm_test.h"
#include "src/namespace/namespace.h"
#include "src/scan/scan.h"
#include "src/ui/source_windows.h"
#include "src/ui/ui.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::Seconds;

HAB hab = NULLHANDLE;

// What the container showed, to be shown again by the bare widget.
struct Shown {
    std::vector<std::string> texts;
    std::vector<ULONG> icons; // pointer resource numbers
    std::vector<int> parents; // store index of the parent, -1 for a top-level record
    QSize size;               // of the container
};

// A store of `records` records from a live start on a generated machine.
enum Shape { Realistic, Wide };
void FillStore(Shape shape, int size) {
    bench::WorkDir dir;
    bench::SkipSleep(true);
    kovra::Install(shape == Wide ? bench::WideMachine(size) : bench::MachineWithRecords(size));
    ResetStore(&TheStore());
    if (AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", nullptr, "Orbisk.cfg") != 0) abort();
    bench::SkipSleep(false);
}

// The main window as startup creates it.
HWND MainWindow(HWND *hwndClient) {
    ULONG flags = 0xC43F;
    fflush(stdout);
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Orbisk_container", "", 4,
                                        NULLHANDLE, ID_MAIN_RESOURCES, hwndClient);
    PmProcessPending();
    if (hwndFrame == NULLHANDLE) abort();
    return hwndFrame;
}

// The main window as startup creates it; gives the seconds until its first
// events are handled, and what its container shows.
double TimedMainWindow(Shown *shown) {
    HWND hwndClient = NULLHANDLE;
    auto t0 = Clock::now();
    HWND hwndFrame = MainWindow(&hwndClient);
    double seconds = Seconds(t0);
    if (shown && shown->texts.empty()) {
        shown->size = PmWidget(WinWindowFromID(hwndClient, ID_CONTAINER))->size();
        NamespaceStore &store = TheStore();
        int count = store.count < 65535 ? store.count : 65535;
        for (int i = 0; i < count; ++i) {
            ContainerRecord *record = ShownRecord(i);
            shown->texts.push_back(record->core.pszTree ? record->core.pszTree : "");
            shown->icons.push_back(PmPointerResourceId(record->core.hptrIcon));
            int parent = store.records[i].parentIndex;
            shown->parents.push_back(parent == i ? -1 : parent);
        }
    }
    WinDestroyWindow(hwndFrame);
    PmProcessPending();
    return seconds;
}

// The same records as bare tree-widget items, built before the widget takes
// them, which is the cheapest way Qt offers. With `describe`, each text is
// first described again by DescribeObject, as the window must do; without,
// the widget takes the finished texts.
QTreeWidget *BareTree(const Shown &shown, std::map<ULONG, QIcon> &icons, bool describe) {
    static char text[4096];
    NamespaceStore &store = TheStore();
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->resize(shown.size);
    std::vector<QTreeWidgetItem *> items(shown.texts.size());
    QList<QTreeWidgetItem *> top;
    for (size_t i = 0; i < shown.texts.size(); ++i) {
        int parent = shown.parents[i];
        auto *item = parent < 0 ? new QTreeWidgetItem : new QTreeWidgetItem(items[parent]);
        const char *shownText = shown.texts[i].c_str();
        if (describe) {
            text[0] = '\0';
            DescribeObject(&store.records[i], text, sizeof text - 1);
            shownText = text;
        }
        item->setText(0, QString::fromLatin1(shownText));
        item->setIcon(0, icons[shown.icons[i]]);
        items[i] = item;
        if (parent < 0) top.push_back(item);
    }
    tree->addTopLevelItems(top);
    if (!top.empty()) top.front()->setExpanded(true);
    tree->show();
    QApplication::processEvents();
    return tree;
}

double TimedBareTree(const Shown &shown, std::map<ULONG, QIcon> &icons, bool describe) {
    auto t0 = Clock::now();
    QTreeWidget *tree = BareTree(shown, icons, describe);
    double seconds = Seconds(t0);
    delete tree;
    QApplication::processEvents();
    return seconds;
}

std::map<ULONG, QIcon> IconsFor(const Shown &shown) {
    std::map<ULONG, QIcon> icons;
    for (ULONG id : shown.icons)
        if (!icons.count(id)) {
            QPixmap pixmap(32, 32);
            pixmap.fill(QColor::fromRgb(id * 2654435761u));
            icons[id] = QIcon(pixmap);
        }
    return icons;
}

void ContainerAgainstBound(benchmark::State &state, Shape shape) {
    FillStore(shape, static_cast<int>(state.range(0)));
    Shown shown;
    TimedMainWindow(&shown); // a first window, to learn its texts and icons
    std::map<ULONG, QIcon> icons = IconsFor(shown);
    double windowTotal = 0, boundTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        double window = TimedMainWindow(nullptr);
        double bound = TimedBareTree(shown, icons, true);
        double bare = TimedBareTree(shown, icons, false);
        state.SetIterationTime(window);
        windowTotal += window;
        boundTotal += bound;
        bareTotal += bare;
    }
    double records = static_cast<double>(shown.texts.size());
    state.counters["records"] = records;
    state.counters["bound_ms"] = 1e3 * boundTotal / state.iterations();
    state.counters["ratio_to_bound"] = windowTotal / boundTotal;
    state.counters["ratio_to_bare"] = windowTotal / bareTotal;
    state.counters["us_per_record"] = 1e6 * windowTotal / state.iterations() / records;
    ResetStore(&TheStore());
}

void BM_MainWindowContainer(benchmark::State &state) {
    ContainerAgainstBound(state, Realistic);
}
void BM_MainWindowContainerWide(benchmark::State &state) {
    ContainerAgainstBound(state, Wide);
}

// Time per record at both sizes, interleaved in every iteration. The stores
// are filled again for each size; only the window creation is timed.
void BM_ContainerGrowth(benchmark::State &state) {
    const int sizes[] = {10000, 65535};
    const int repeats[] = {6, 1};
    double seconds[2] = {0, 0}, records[2] = {0, 0};
    for (auto _ : state) {
        double iteration = 0;
        for (int s = 0; s < 2; ++s) {
            FillStore(Realistic, sizes[s]);
            for (int r = 0; r < repeats[s]; ++r) {
                double t = TimedMainWindow(nullptr);
                seconds[s] += t;
                records[s] += TheStore().count;
                iteration += t;
            }
        }
        state.SetIterationTime(iteration);
    }
    state.counters["us_per_record_10000"] = 1e6 * seconds[0] / records[0];
    state.counters["us_per_record_65535"] = 1e6 * seconds[1] / records[1];
    state.counters["growth_65535"] = (seconds[1] / records[1]) / (seconds[0] / records[0]);
    ResetStore(&TheStore());
}

// Seconds to expand every level of a tree shown with its top record
// expanded (five times, each painted, the tree put back in between), and to
// scroll the expanded tree from top to bottom a page at a time, each page
// painted; the tree is left as it was, untimed.
struct Walk {
    double expand = 0, scroll = 0;
    int rows = 0;
};
constexpr int kExpands = 5;
void CollapseToTop(QTreeView *tree) {
    tree->verticalScrollBar()->setValue(0);
    tree->collapseAll();
    tree->expand(tree->model()->index(0, 0));
    QApplication::processEvents();
}
Walk TimedWalk(QTreeView *tree) {
    Walk walk;
    for (int i = 0; i < kExpands; ++i) {
        if (i) CollapseToTop(tree);
        auto t0 = Clock::now();
        tree->expandAll();
        QApplication::processEvents();
        tree->viewport()->repaint();
        walk.expand += Seconds(t0) / kExpands;
    }
    QScrollBar *bar = tree->verticalScrollBar();
    auto t0 = Clock::now();
    // A page is the rows now in view: the next page starts below them.
    for (int value = 0;;) {
        bar->setValue(value);
        tree->viewport()->repaint();
        if (bar->value() >= bar->maximum()) break;
        int shown = 0;
        for (QModelIndex index = tree->indexAt(QPoint(0, 0));
             index.isValid() && tree->visualRect(index).bottom() < tree->viewport()->height();
             index = tree->indexBelow(index))
            ++shown;
        value += std::max(shown, 1);
    }
    walk.scroll = Seconds(t0);
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid();
         index = tree->indexBelow(index))
        ++walk.rows;
    CollapseToTop(tree);
    return walk;
}

void BM_ContainerScrollAndExpand(benchmark::State &state) {
    FillStore(Realistic, static_cast<int>(state.range(0)));
    Shown shown;
    TimedMainWindow(&shown);
    std::map<ULONG, QIcon> icons = IconsFor(shown);
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = MainWindow(&hwndClient);
    auto *stack =
        static_cast<QStackedWidget *>(PmWidget(WinWindowFromID(hwndClient, ID_CONTAINER)));
    auto *container = static_cast<QTreeView *>(stack->currentWidget());
    QTreeWidget *bare = BareTree(shown, icons, false);
    Walk window, widget;
    for (auto _ : state) {
        Walk w = TimedWalk(container);
        Walk b = TimedWalk(bare);
        state.SetIterationTime(w.expand + w.scroll);
        window.expand += w.expand, window.scroll += w.scroll, window.rows = w.rows;
        widget.expand += b.expand, widget.scroll += b.scroll, widget.rows = b.rows;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["rows"] = window.rows;
    state.counters["expand_us_per_row"] = 1e6 * window.expand / n / window.rows;
    state.counters["scroll_us_per_row"] = 1e6 * window.scroll / n / window.rows;
    state.counters["bare_expand_us_per_row"] = 1e6 * widget.expand / n / widget.rows;
    state.counters["bare_scroll_us_per_row"] = 1e6 * widget.scroll / n / widget.rows;
    state.counters["expand_ratio"] = (window.expand / window.rows) / (widget.expand / widget.rows);
    state.counters["scroll_ratio"] = (window.scroll / window.rows) / (widget.scroll / widget.rows);
    delete bare;
    WinDestroyWindow(hwndFrame);
    PmProcessPending();
    ResetStore(&TheStore());
}

// Find's reveal of the last record of the tree (deepest in the last bus):
// its parents expanded, the cursor and the selection moved to it and
// scrolled to, against painting one page of the same tree after a page's
// scroll, in the same iterations; the paint that shows the hit is counted
// apart. Once with the tree collapsed to its top, as the window starts,
// once with every level expanded, where the first reveal near the end also
// measures the height of every row of several lines above it (what any
// first scroll there costs) and is counted apart.
void RevealLast(benchmark::State &state, bool expanded) {
    FillStore(Realistic, 65535);
    HWND hwndClient = NULLHANDLE;
    HWND hwndFrame = MainWindow(&hwndClient);
    HWND hwndCnr = WinWindowFromID(hwndClient, ID_CONTAINER);
    auto *stack = static_cast<QStackedWidget *>(PmWidget(hwndCnr));
    auto *tree = static_cast<QTreeView *>(stack->currentWidget());
    const int last = TheStore().count - 1;
    auto reset = [&] {
        CollapseToTop(tree);
        if (expanded) tree->expandAll();
        WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(&ShownRecord(0)->core),
                   MPFROM2SHORT(TRUE, CRA_CURSORED));
        tree->verticalScrollBar()->setValue(0);
        tree->viewport()->repaint();
        QApplication::processEvents();
    };
    reset();
    auto t0 = Clock::now();
    if (!RevealRecord(hwndCnr, last)) abort();
    double first = Seconds(t0);
    double reveal = 0, paint = 0, page = 0;
    for (auto _ : state) {
        reset();
        t0 = Clock::now();
        int row = std::max(1, tree->visualRect(tree->model()->index(0, 0)).height());
        tree->verticalScrollBar()->setValue(tree->viewport()->height() / row);
        tree->viewport()->repaint();
        double p = Seconds(t0);
        tree->verticalScrollBar()->setValue(0);
        tree->viewport()->repaint();

        t0 = Clock::now();
        if (!RevealRecord(hwndCnr, last)) abort();
        double r = Seconds(t0);
        t0 = Clock::now();
        tree->viewport()->repaint();
        paint += Seconds(t0);
        state.SetIterationTime(r);
        reveal += r;
        page += p;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["first_reveal_ms"] = 1e3 * first;
    state.counters["page_ms"] = 1e3 * page / n;
    state.counters["paint_after_ms"] = 1e3 * paint / n;
    state.counters["ratio_to_page"] = reveal / page;
    WinDestroyWindow(hwndFrame);
    PmProcessPending();
    ResetStore(&TheStore());
}

void BM_FindRevealCollapsed(benchmark::State &state) {
    RevealLast(state, false);
}
void BM_FindRevealExpanded(benchmark::State &state) {
    RevealLast(state, true);
}

} // namespace

BENCHMARK(BM_FindRevealCollapsed)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindRevealExpanded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MainWindowContainer)
    ->Arg(10000)
    ->Arg(65535)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_MainWindowContainerWide)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_ContainerGrowth)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_ContainerScrollAndExpand)
    ->Arg(65535)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 32);
    if (hab == NULLHANDLE || hmq == NULLHANDLE) {
        fprintf(stderr, "the window system could not be started\n");
        return 1;
    }
    RegisterResources();
    if (!WinRegisterClass(hab, "Orbisk_container", MainWindowProc, CS_SIZEREDRAW, 4)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
