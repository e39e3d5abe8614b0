// Creating the main window, whose container gets one record per store record,
// against filling a bare Qt tree widget with the same texts and icons,
// measured side by side in the same iterations.
#include "bench/generator.h"
#include "bench/skip_sleep.h"
#include "bench/work_dir.h"
#include "platform/pm/pm_test.h"
#include "src/acpi/acpi.h"
#include "src/namespace/namespace.h"
#include "src/ui/ui.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>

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

// The main window as startup creates it; gives the seconds until its first
// events are handled, and what its container shows.
double TimedMainWindow(Shown *shown) {
    HWND hwndClient = NULLHANDLE;
    ULONG flags = 0xC43F;
    fflush(stdout);
    auto t0 = Clock::now();
    HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Orbisk_container", "", 4,
                                        NULLHANDLE, ID_MAIN_RESOURCES, &hwndClient);
    PmProcessPending();
    double seconds = Seconds(t0);
    if (hwndFrame == NULLHANDLE) abort();
    if (shown && shown->texts.empty()) {
        NamespaceStore &store = TheStore();
        int count = store.count < 65535 ? store.count : 65535;
        for (int i = 0; i < count; ++i) {
            auto *record = static_cast<ContainerRecord *>(store.records[i].containerRecord);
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
// them, which is the cheapest way Qt offers.
double TimedBareTree(const Shown &shown, std::map<ULONG, QIcon> &icons) {
    auto t0 = Clock::now();
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->resize(640, 480);
    std::vector<QTreeWidgetItem *> items(shown.texts.size());
    QList<QTreeWidgetItem *> top;
    for (size_t i = 0; i < shown.texts.size(); ++i) {
        int parent = shown.parents[i];
        auto *item = parent < 0 ? new QTreeWidgetItem : new QTreeWidgetItem(items[parent]);
        item->setText(0, QString::fromLatin1(shown.texts[i].c_str()));
        item->setIcon(0, icons[shown.icons[i]]);
        items[i] = item;
        if (parent < 0) top.push_back(item);
    }
    tree->addTopLevelItems(top);
    if (!top.empty()) top.front()->setExpanded(true);
    tree->show();
    QApplication::processEvents();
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
    double windowTotal = 0, boundTotal = 0;
    for (auto _ : state) {
        double window = TimedMainWindow(nullptr);
        double bound = TimedBareTree(shown, icons);
        state.SetIterationTime(window);
        windowTotal += window;
        boundTotal += bound;
    }
    double records = static_cast<double>(shown.texts.size());
    state.counters["records"] = records;
    state.counters["bound_ms"] = 1e3 * boundTotal / state.iterations();
    state.counters["ratio_to_bound"] = windowTotal / boundTotal;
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

} // namespace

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
