// Frames that leave their place to the shell open as a desktop shell puts
// them: cascaded, at about two thirds of the available screen.
#include "pm_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <vector>

namespace {

TEST_F(PmTest, TheShellCascadesFramesAtTwoThirdsOfTheScreen) {
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<HWND> frames;
    for (int i = 0; i < 24; ++i) {
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SHELLPOSITION;
        HWND client = NULLHANDLE;
        HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Test_client", "", 0,
                                        NULLHANDLE, 1, &client);
        ASSERT_NE(frame, NULLHANDLE);
        frames.push_back(frame);
    }
    PmProcessPending();
    int cascaded = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        QWidget *widget = PmWidget(frames[i]);
        SCOPED_TRACE(i);
        EXPECT_NEAR(widget->width(), area.width() * 2 / 3, area.width() / 20);
        EXPECT_NEAR(widget->height(), area.height() * 2 / 3, area.height() / 20);
        EXPECT_TRUE(area.contains(widget->frameGeometry())) << "left the screen";
        if (i == 0) continue;
        // Each frame a step down and right of the one before, or back at the corner.
        QPoint step = widget->pos() - PmWidget(frames[i - 1])->pos();
        if (widget->pos() == area.topLeft()) continue;
        EXPECT_GT(step.x(), 0);
        EXPECT_EQ(step.x(), step.y());
        ++cascaded;
    }
    EXPECT_GT(cascaded, 0);
    for (HWND frame : frames)
        WinDestroyWindow(frame);
}

} // namespace
