// The inspector window: one object's text, read-only in a fixed-pitch font,
// with an argument line for methods. A worker thread runs every evaluation
// and posts the text back, so that a method that loops for its full second
// leaves the window thread free.
#include "src/ui/inspector.h"
#include "src/ui/source_windows.h"

#include "platform/os2/os2.h"
#include "src/eval/eval.h"
#include "src/ui/ui.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Shows a window per inspected object and does their slow work on one background thread.
// OpenInspector builds the window and submits a first job for the object's text; Evaluate submits
// further jobs with parsed arguments. Submit queues a job and starts Worker when none runs; Worker
// keeps the result in `done` and posts WM_INSPECT_DONE, upon which Finished takes it out and
// updates the controls. Work is shared under its lock, while InspectorData belongs to the window
// thread. A window must be in `live` before its first job is submitted, or the result is dropped.
int (*inspectorThreadStarter)(void (*body)(), uint32_t stackSize) = DosCreateThread;
bool inspectorsShown = true;

namespace {

#define INSPECTOR_CLASS "Orbisk_inspector"
#define INSPECTOR_STACK_SIZE (4u << 20)
#define CMD_INSPECT_CLOSE 23116 // Esc

// ---------------------------------------------------------------------------
// The worker

struct Job {
    // A job has one owner at a time: the queue, then Worker, then `done`, then Finished. It
    // carries its own copy of the target, so the worker does not read the window's data.
    uint32_t id = 0;
    HWND client = NULLHANDLE;
    InspectTarget target;
    bool evaluate = false; // with the arguments; else the object's whole text
    ArgumentList arguments;
    std::string line; // the argument line as written, blanks at its ends left out
    std::string text;
    InspectFacts facts; // of the whole text
};

struct Work {
    std::mutex lock;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Job>> queue;
    std::map<uint32_t, std::unique_ptr<Job>> done;
    std::set<HWND> live; // the inspectors that take results
    bool running = false;
    int pending = 0; // queued and running
    uint32_t nextId = 1;
};

// Never destroyed: a worker may still return after the program's statics go.
Work &W() {
    static Work *work = new Work;
    return *work;
}

void Worker() {
    Work &w = W();
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::lock_guard<std::mutex> guard(w.lock);
            // The empty check and `running = false` happen in one hold of the lock. A job pushed
            // before it is seen here, and one pushed after it finds `running` false, so Submit
            // starts a new worker; no job is left behind in the queue.
            if (w.queue.empty()) {
                w.running = false;
                w.idle.notify_all();
                return;
            }
            job = std::move(w.queue.front());
            w.queue.pop_front();
        }
        if (job->evaluate) {
            job->text = EvaluationText(job->target, job->line, job->arguments);
        } else {
            job->facts = FactsOf(job->target.handle);
            job->text = InspectorText(job->target, job->facts);
        }
        // Copied out because the job is moved into `done` below, and from then on the window
        // thread may take and free it.
        HWND client = job->client;
        uint32_t id = job->id;
        bool taken = false;
        {
            std::lock_guard<std::mutex> guard(w.lock);
            // Counted down before the message is posted: 0 pending jobs means that the worker is
            // finished with them, not that the windows have shown the results.
            --w.pending;
            if (w.live.count(client) != 0) {
                w.done[id] = std::move(job);
                taken = true;
            }
        }
        // A window gone meanwhile drops the message, and its result with it.
        if (taken) WinPostMsg(client, WM_INSPECT_DONE, MPFROMLONG(id), MPVOID);
    }
}

// Queues a job and starts the worker when it is idle; gives 0 or the
// thread start's error (nothing is queued then).
int Submit(std::unique_ptr<Job> job) {
    Work &w = W();
    bool start = false;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        job->id = w.nextId++;
        w.queue.push_back(std::move(job));
        ++w.pending;
        // Set under the lock before the thread exists, so another Submit in the meantime just
        // queues its job and starts no second worker.
        if (!w.running) w.running = start = true;
    }
    if (!start) return 0;
    int rc = inspectorThreadStarter(Worker, INSPECTOR_STACK_SIZE);
    if (rc != 0) {
        std::lock_guard<std::mutex> guard(w.lock);
        // Without a thread nothing would empty the queue, so it is dropped whole and its jobs
        // leave the count. With `running` left true, CloseInspectors would wait for good.
        w.pending -= static_cast<int>(w.queue.size());
        w.queue.clear();
        w.running = false;
        w.idle.notify_all();
    }
    return rc;
}

std::unique_ptr<Job> TakeDone(uint32_t id, HWND client) {
    Work &w = W();
    std::lock_guard<std::mutex> guard(w.lock);
    auto it = w.done.find(id);
    if (it == w.done.end() || it->second->client != client) return nullptr;
    std::unique_ptr<Job> job = std::move(it->second);
    w.done.erase(it);
    return job;
}

// A closed inspector takes no more results: its queued jobs and finished ones go.
void Forget(HWND client) {
    Work &w = W();
    // Its place before the guard matters: locals are destroyed in reverse order, so the lock is
    // released first.
    std::vector<std::unique_ptr<Job>> gone; // released outside the lock
    std::lock_guard<std::mutex> guard(w.lock);
    // A job that is running now is in neither container; Worker finds the window missing from
    // `live` and drops the result.
    w.live.erase(client);
    for (auto it = w.queue.begin(); it != w.queue.end();) {
        if ((*it)->client == client) {
            gone.push_back(std::move(*it));
            it = w.queue.erase(it);
            --w.pending;
        } else {
            ++it;
        }
    }
    for (auto it = w.done.begin(); it != w.done.end();) {
        if (it->second->client == client) {
            gone.push_back(std::move(it->second));
            it = w.done.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------
// The window

struct InspectorData {
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
    HWND text = NULLHANDLE, label = NULLHANDLE, line = NULLHANDLE, evaluate = NULLHANDLE,
         status = NULLHANDLE;
    InspectTarget target;
    bool method = false;
    std::string shown; // the text as it stands
    bool sized = false;
    int busy = 0; // this window's jobs not back yet
};

// The open inspectors' frames, oldest first (window thread only).
std::vector<HWND> openInspectors;

// Inspector accelerator table: Enter evaluates, Esc closes.
const ACCEL InspectorAccelerators[] = {
    {AF_VIRTUALKEY, VK_NEWLINE, ID_INSPECT_EVALUATE},
    {AF_VIRTUALKEY, VK_ENTER, ID_INSPECT_EVALUATE},
    {AF_VIRTUALKEY, VK_ESC, CMD_INSPECT_CLOSE},
};

// Null until OpenInspector sets the pointer, and again after Destroyed; InspectorProc can get
// messages at both times, so its cases check for it.
InspectorData *DataOf(HWND client) {
    return static_cast<InspectorData *>(WinQueryWindowPtr(client, QWL_USER));
}

// The text above, the argument line and the status line below it.
void Layout(InspectorData *data, LONG cx, LONG cy) {
    // Heights come from the line field's font, so that control must exist and have its font before
    // Layout runs. With lMaxBaselineExt 16 a row is 26; y counts up from the bottom, so a method's
    // text starts at 26 + 26 + 4 = 56 and that of another object at 26.
    FONTMETRICS metrics = FieldMetrics(data->line);
    LONG row = metrics.lMaxBaselineExt + 10;
    LONG margin = 4;
    LONG bottom = 0;
    WinSetWindowPos(data->status, NULLHANDLE, margin, bottom, std::max<LONG>(cx - 2 * margin, 1),
                    row, SWP_MOVE | SWP_SIZE);
    bottom += row;
    if (data->method) {
        LONG labelWidth = metrics.lAveCharWidth * 18;
        LONG buttonWidth = metrics.lAveCharWidth * 12;
        WinSetWindowPos(data->label, NULLHANDLE, margin, bottom, labelWidth, row,
                        SWP_MOVE | SWP_SIZE);
        WinSetWindowPos(data->evaluate, NULLHANDLE, cx - margin - buttonWidth, bottom, buttonWidth,
                        row, SWP_MOVE | SWP_SIZE);
        LONG lineLeft = 2 * margin + labelWidth;
        // Ends one margin short of the button. With an average character width of 8 and cx 600,
        // the label is 144 and the button 96 wide; the field gets 600 - 152 - 96 - 8 = 344, from
        // 152 to 496, and the button starts at 500. The lower limit of 1 keeps a narrow window
        // from giving a negative width.
        WinSetWindowPos(data->line, NULLHANDLE, lineLeft, bottom,
                        std::max<LONG>(cx - lineLeft - buttonWidth - 2 * margin, 1), row,
                        SWP_MOVE | SWP_SIZE);
        bottom += row + margin;
    }
    WinSetWindowPos(data->text, NULLHANDLE, 0, bottom, std::max<LONG>(cx, 1),
                    std::max<LONG>(cy - bottom, 1), SWP_MOVE | SWP_SIZE);
}

// The frame takes the size of its text, within the screen.
void SizeToText(InspectorData *data) {
    LONG row = FieldMetrics(data->line).lMaxBaselineExt + 10;
    // The extra height must match what Layout takes below the text: one row, and for a method a
    // second row plus its margin of 4.
    SizeFrameToText(data->frame, data->text, data->shown, row + (data->method ? row + 4 : 0));
}

void SetStatus(InspectorData *data, const std::string &text) {
    WinSetWindowText(data->status, text.c_str());
}

std::string ArgumentLabel(uint32_t count) {
    return "Arguments (" + std::to_string(count) + "):";
}

// Hands `job` to the worker for the inspector's object; while it runs,
// Evaluate waits. False, with a status that says so, when the worker cannot start.
bool Run(InspectorData *data, std::unique_ptr<Job> job, const char *what) {
    job->client = data->client;
    job->target = data->target;
    // The job is gone after this call, so its window and target are set first. The result cannot
    // be handled before `busy` is raised, since it comes as a message to this same thread.
    int rc = Submit(std::move(job));
    if (rc != 0) {
        SetStatus(data, std::string("Cannot ") + what +
                            ": the worker thread could not start (rc=" + std::to_string(rc) + ")");
        return false;
    }
    ++data->busy;
    WinEnableWindow(data->evaluate, FALSE);
    return true;
}

void Evaluate(InspectorData *data) {
    if (!data->method) return;
    LONG length = WinQueryWindowTextLength(data->line);
    std::string line(static_cast<size_t>(length) + 1, '\0');
    WinQueryWindowText(data->line, length + 1, line.data());
    line.resize(strlen(line.c_str()));
    auto job = std::make_unique<Job>();
    if (!job->arguments.Parse(line)) {
        SetStatus(data, "Column " + std::to_string(job->arguments.Column()) + ": " +
                            job->arguments.Error() + " (nothing was run)");
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    job->evaluate = true;
    size_t first = line.find_first_not_of(" \t");
    // Blanks at the ends are cut: "  1, 2 " has its first other character at 2 and its last at 5,
    // so substr(2, 4) keeps "1, 2". A line of blanks gives an empty string, as a substr from npos
    // would throw.
    job->line = first == std::string::npos
                    ? std::string()
                    : line.substr(first, line.find_last_not_of(" \t") - first + 1);
    // Built before the job is moved away. It is shown only if Run succeeds; otherwise Run's own
    // error stays in the status line.
    std::string running = "Evaluating with " + std::to_string(job->arguments.Count()) +
                          (job->arguments.Count() == 1 ? " argument..." : " arguments...");
    if (Run(data, std::move(job), "evaluate")) SetStatus(data, running);
}

// What the inspector evaluated, and the text it shows, go to the evaluation log as well.
void Log(const InspectorData *data, const Job &job) {
    FILE *log = TheStore().logStream;
    if (!log) return;
    const char *text = job.text.c_str();
    if (*text == '\n') ++text;
    fprintf(log, "Inspector: %s\n%s", data->target.path.c_str(), text);
    fflush(log);
}

void Finished(InspectorData *data, uint32_t id) {
    std::unique_ptr<Job> job = TakeDone(id, data->client);
    if (!job) return;
    --data->busy;
    if (data->busy == 0) WinEnableWindow(data->evaluate, TRUE);
    Log(data, *job);
    if (!job->evaluate) {
        data->shown = job->text;
        WinSetWindowText(data->text, data->shown.c_str());
        if (data->method && job->facts.known)
            WinSetWindowText(data->label, ArgumentLabel(job->facts.origin.ArgCount).c_str());
        if (!data->sized) SizeToText(data);
        data->sized = true;
        SetStatus(data, data->method ? "Write the arguments in ASL, e.g. 1, \"text\", "
                                       "Buffer () { 0x01 }, Package () { 2 }; Enter evaluates"
                                     : "");
        return;
    }
    // Taken before the append: with 120 characters shown, the new text starts at offset 120, and
    // the + 1 steps over its first character. MLM_SETSEL with equal ends then puts the cursor
    // there.
    LONG start = static_cast<LONG>(data->shown.size()) + 1; // after the blank line
    data->shown += job->text;
    WinSetWindowText(data->text, data->shown.c_str());
    WinSendMsg(data->text, MLM_SETSEL, MPFROMLONG(start), MPFROMLONG(start));
    SetStatus(data,
              job->line.empty() ? "Evaluated with no arguments" : "Evaluated with " + job->line);
}

void Destroyed(HWND client) {
    InspectorData *data = DataOf(client);
    Forget(client);
    if (!data) return;
    openInspectors.erase(std::remove(openInspectors.begin(), openInspectors.end(), data->frame),
                         openInspectors.end());
    // Cleared before the delete, so a later message finds null and not a freed pointer.
    WinSetWindowPtr(client, QWL_USER, nullptr);
    delete data;
}

MRESULT EXPENTRY InspectorProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    InspectorData *data = DataOf(hwnd);
    switch (msg) {
    case WM_SIZE:
        if (data) Layout(data, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        return 0;
    case WM_PAINT:
        PaintWindowColour(hwnd);
        return 0;
    case WM_COMMAND:
        if (!data) return 0;
        switch (SHORT1FROMMP(mp1)) {
        case ID_INSPECT_EVALUATE:
            Evaluate(data);
            break;
        case CMD_INSPECT_CLOSE:
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
            break;
        }
        return 0;
    case WM_INSPECT_DONE:
        if (data) Finished(data, ULONGFROMMP(mp1));
        return 0;
    // WinDefWindowProc would answer WM_CLOSE by posting WM_QUIT. Destroying the frame takes the
    // client with it, whose WM_DESTROY leads to Destroyed and frees the data.
    case WM_CLOSE:
        // An inspector closes alone; the program goes on.
        if (data) WinDestroyWindow(data->frame);
        return 0;
    case WM_DESTROY:
        Destroyed(hwnd);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND Control(InspectorData *data, PCSZ cls, const char *text, ULONG style, ULONG id) {
    return WinCreateWindow(data->client, cls, text, style, 0, 0, 1, 1, data->client, HWND_TOP, id,
                           nullptr, nullptr);
}

} // namespace

void RegisterInspectorResources() {
    // Has to run before an inspector opens: FCF_ACCELTABLE loads the table by the frame's resource
    // id, ID_INSPECTOR_RESOURCES.
    PmRegisterAccelTable(ID_INSPECTOR_RESOURCES, InspectorAccelerators,
                         sizeof InspectorAccelerators / sizeof InspectorAccelerators[0]);
}

void OpenInspector(HWND, NamespaceRecord *record) {
    if (!record) return;
    if (!WinRegisterClass(NULLHANDLE, INSPECTOR_CLASS, InspectorProc, CS_SIZEREDRAW, 4)) return;
    char path[PATH_SIZE];
    BuildObjectPath(record, path);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION |
                  FCF_ACCELTABLE;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, INSPECTOR_CLASS, path, 0, NULLHANDLE,
                                    ID_INSPECTOR_RESOURCES, &client);
    if (frame == NULLHANDLE) {
        AlarmMessageBox("The inspector window could not be created.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto *data = new InspectorData;
    data->frame = frame;
    data->client = client;
    data->target.handle = record->handle;
    data->target.path = path;
    RecordName(record, data->target.name);
    data->target.type = record->type;
    const NamespaceRecord *parent = ParentRecord(record);
    if (parent == record) parent = nullptr; // the root is its own parent
    // An object directly under the root gets ACPI_ROOT_OBJECT as its parent, not the root record's
    // own handle; so does an object without a parent.
    data->target.parent = parent && parent->type != ROOT_TYPE ? parent->handle : ACPI_ROOT_OBJECT;
    data->method = record->type == ACPI_TYPE_METHOD;
    WinSetWindowPtr(client, QWL_USER, data);

    // Other objects get the argument controls too, but hidden: Layout and SizeToText read the font
    // from `line`, and Run and Finished disable and enable `evaluate`.
    ULONG shown = data->method ? WS_VISIBLE : 0;
    data->text =
        Control(data, WC_MLE, "",
                WS_VISIBLE | WS_TABSTOP | MLS_READONLY | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL,
                ID_INSPECT_TEXT);
    data->label = Control(data, WC_STATIC, "Arguments:", shown | SS_TEXT | DT_LEFT | DT_VCENTER,
                          ID_INSPECT_LABEL);
    data->line =
        Control(data, WC_ENTRYFIELD, "", shown | WS_TABSTOP | ES_LEFT | ES_MARGIN | ES_AUTOSCROLL,
                ID_INSPECT_ARGUMENTS);
    data->evaluate = Control(data, WC_BUTTON, "~Evaluate", shown | WS_TABSTOP | BS_PUSHBUTTON,
                             ID_INSPECT_EVALUATE);
    data->status = Control(data, WC_STATIC, "Reading the object...",
                           WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER, ID_INSPECT_STATUS);
    // Seven arguments of nested packages and buffers fit.
    WinSendMsg(data->line, EM_SETTEXTLIMIT, MPFROMSHORT(4096), MPVOID);
    for (HWND fixed : {data->text, data->line})
        SetFixedPitchFont(fixed);
    data->shown = AslPath(path) + "\n";
    WinSetWindowText(data->text, data->shown.c_str());
    RECTL area{};
    WinQueryWindowRect(client, &area);
    Layout(data, area.xRight, area.yTop);
    openInspectors.push_back(frame);
    {
        std::lock_guard<std::mutex> guard(W().lock);
        W().live.insert(client);
    }
    if (inspectorsShown) WinShowWindow(frame, TRUE);
    WinSetFocus(HWND_DESKTOP, data->method ? data->line : data->text);

    Run(data, std::make_unique<Job>(), "read the object");
}

int InspectorJobsPending() {
    std::lock_guard<std::mutex> guard(W().lock);
    return W().pending;
}

int InspectorCount() {
    return static_cast<int>(openInspectors.size());
}

HWND InspectorFrame(int index) {
    if (index < 0 || index >= InspectorCount()) return NULLHANDLE;
    return openInspectors[static_cast<size_t>(index)];
}

HWND InspectorControl(HWND hwndFrame, ULONG id) {
    return WinWindowFromID(WinWindowFromID(hwndFrame, FID_CLIENT), id);
}

void CloseInspectors() {
    // A copy, because each WinDestroyWindow leads to Destroyed, which erases the frame from
    // openInspectors.
    std::vector<HWND> frames = openInspectors;
    for (HWND frame : frames)
        WinDestroyWindow(frame);
    Work &w = W();
    // Locked after the windows are gone, as Forget takes the same lock for each of them. Forget
    // has also removed their queued jobs by now, so the wait is at most for the job that is
    // running.
    std::unique_lock<std::mutex> guard(w.lock);
    w.idle.wait(guard, [&w] { return !w.running; });
}
