// Starting the layer: whether Qt's platform can start, the cause when it
// cannot, the anchor block and the last error, and what a session records.
#include "platform/pm/pm_internal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pmi {
namespace {

// Read by other threads that post.
std::atomic<bool> initialized{false};
std::vector<ULONG> alarms;
std::vector<SWCNTRL> switches;
const PmResponder *responder = nullptr;

thread_local ERRORID lastError = 0;
thread_local std::string lastErrorText;

bool Set(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

// Whether a local X display ":N" answers on its socket (the file one or
// the abstract one). Other forms of DISPLAY are left to Qt.
bool LocalXDisplayAnswers(const char *display) {
    if (display[0] != ':' || !std::isdigit(static_cast<unsigned char>(display[1]))) return true;
    int number = std::atoi(display + 1);
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (bool abstract : {false, true}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return true;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
        close(fd);
        if (ok) return true;
    }
    return false;
}

// The platform plugins Qt could load: the keys of the plugins in its
// platform folders, read without loading them, once.
std::vector<std::string> FindPlatformNames() {
    QStringList folders;
    if (const char *path = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"))
        folders += QString::fromLocal8Bit(path);
    for (const QString &path : QCoreApplication::libraryPaths())
        folders += path + QStringLiteral("/platforms");
    std::vector<std::string> names;
    auto take = [&names](const QJsonObject &metaData) {
        for (const QJsonValue key : metaData.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray())
            names.push_back(key.toString().toLower().toStdString());
    };
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
        take(plugin.metaData());
    for (const QString &folder : folders)
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
            if (QLibrary::isLibrary(file.fileName()))
                take(QPluginLoader(file.absoluteFilePath()).metaData());
    return names;
}

const std::vector<std::string> &PlatformNames() {
    static const std::vector<std::string> names = FindPlatformNames();
    return names;
}

// Whether the X display of DISPLAY can be reached; else why not.
bool XDisplayAnswers(std::string *reason) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *reason = "no display: DISPLAY is not set";
        return false;
    }
    if (!LocalXDisplayAnswers(display)) {
        *reason = std::string("cannot open display ") + display;
        return false;
    }
    return true;
}

// Qt aborts the process when its platform cannot start; find out first
// whether the chosen one can.
bool PlatformCanStart(std::string *reason) {
    const char *hint = " (set QT_QPA_PLATFORM, for example to vnc or offscreen)";
    const char *chosen = std::getenv("QT_QPA_PLATFORM");
    if (!chosen || !*chosen) {
        if (Set("WAYLAND_DISPLAY")) return true;
        if (!Set("DISPLAY")) {
            *reason = std::string("no display: neither DISPLAY nor WAYLAND_DISPLAY is set") + hint;
            return false;
        }
        if (XDisplayAnswers(reason)) return true;
        *reason += hint;
        return false;
    }
    // "name[:options]", or several of them separated by ";" to try in turn.
    std::vector<std::string> available = PlatformNames();
    std::string text = chosen;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(';', start), text.size());
        std::string name = text.substr(start, std::min(text.find(':', start), end) - start);
        start = end + 1;
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.empty()) continue;
        if (std::find(available.begin(), available.end(), name) == available.end()) {
            *reason = "QT_QPA_PLATFORM names the platform \"" + name + "\", which Qt does not have";
            continue;
        }
        if (name == "xcb" && !XDisplayAnswers(reason)) {
            *reason = "the xcb platform cannot start, " + *reason;
            continue;
        }
        return true;
    }
    if (reason->empty()) *reason = "QT_QPA_PLATFORM names no platform";
    std::sort(available.begin(), available.end());
    available.erase(std::unique(available.begin(), available.end()), available.end());
    std::string list;
    for (const std::string &name : available)
        list += (list.empty() ? "" : ", ") + name;
    *reason += " (available: " + list + ")";
    return false;
}

// Qt ends the process when its platform fails to start in a way not found
// out beforehand; the program is told the cause first.
void (*startFailureHook)(const char *cause) = nullptr;
QtMessageHandler previousHandler = nullptr;
std::string firstStartWarning;
std::atomic<bool> showToolkitMessages{false};

void StartMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg && startFailureHook) {
        std::string cause = "Qt could not start its platform: ";
        cause += firstStartWarning.empty() ? text.section(QLatin1Char('\n'), 0, 0).toStdString()
                                           : firstStartWarning;
        SetLastError(PMERR_NO_DISPLAY, cause);
        startFailureHook(cause.c_str());
    }
    // Qt's own account of the platform's failure comes first.
    if (type == QtWarningMsg && firstStartWarning.empty() && context.category &&
        std::strncmp(context.category, "qt.qpa", 6) == 0)
        firstStartWarning = text.toStdString();
    // The console is the program's report; Qt speaks there only when asked to.
    if (type == QtFatalMsg || showToolkitMessages) {
        if (previousHandler)
            previousHandler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

} // namespace

void SetLastError(ERRORID error, const std::string &text) {
    lastError = error;
    lastErrorText = text;
}

bool Initialized() {
    return initialized;
}

const std::vector<ULONG> &RecordedAlarms() {
    return alarms;
}

const std::vector<SWCNTRL> &RecordedSwitchEntries() {
    return switches;
}

const PmResponder *Responder() {
    return responder;
}

void SetResponder(const PmResponder *answers) {
    responder = answers;
}

} // namespace pmi

using namespace pmi;

// ---------------------------------------------------------------------------
// Anchor block and last error

const char *PmLastError() {
    return lastErrorText.c_str();
}

void PmOnStartFailure(void (*report)(const char *cause)) {
    startFailureHook = report;
}

void PmShowToolkitMessages(BOOL show) {
    showToolkitMessages = show != FALSE;
}

HAB WinInitialize(ULONG) {
    std::string reason;
    if (!PlatformCanStart(&reason)) {
        SetLastError(PMERR_NO_DISPLAY, reason);
        return NULLHANDLE;
    }
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "Orbisk";
        static char *argv[] = {name, nullptr};
        // Kept for the life of the process; Qt does not like a second one.
        firstStartWarning.clear();
        QtMessageHandler before = qInstallMessageHandler(StartMessageHandler);
        if (before != StartMessageHandler) previousHandler = before;
        // A display that hangs up while Qt writes to it is a failure Qt
        // reports, not a signal that ends the program without a word.
        signal(SIGPIPE, SIG_IGN);
        new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    InstallAcceleratorFilter();
    OpenQueue();
    initialized = true;
    alarms.clear();
    switches.clear();
    SetLastError(0, "");
    return 1;
}

BOOL WinTerminate(HAB hab) {
    if (hab != 1 || !initialized) return FALSE;
    DestroyAll();
    initialized = false;
    CloseQueue();
    return TRUE;
}

ERRORID WinGetLastError(HAB) {
    ERRORID error = lastError;
    lastError = 0;
    return error;
}

// ---------------------------------------------------------------------------
// Alarms and the switch list

BOOL WinAlarm(HWND, ULONG rgfType) {
    if (!initialized) return FALSE;
    alarms.push_back(rgfType);
    QApplication::beep();
    return TRUE;
}

HSWITCH WinAddSwitchEntry(PSWCNTRL pswctl) {
    if (!initialized || !pswctl) return NULLHANDLE;
    SWCNTRL entry = *pswctl;
    entry.szSwtitle[MAXNAMEL + 3] = '\0';
    // Only recorded: a display name of the application would make Qt add
    // " — <name>" to every title the window system shows.
    switches.push_back(entry);
    return HSWITCH(switches.size());
}
