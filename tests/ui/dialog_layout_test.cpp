// The dialogs' texts fit their controls whatever the font: dialog units
// follow the dialog's font.
#include "cmd_fixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace {

// The texts a dialog shows that do not fit their control, as
// "text: needed > room" (width, or height for one line).
std::vector<std::string> Clipped(QWidget *dialog) {
    std::vector<std::string> clipped;
    // A control is reported when either side is too small, and an exact fit passes. Each entry
    // carries both sizes, so a failure shows by how many pixels the text misses.
    auto check = [&](const QString &text, QSize needed, QSize room) {
        if (needed.width() > room.width() || needed.height() > room.height())
            clipped.push_back(text.toStdString() + ": " + std::to_string(needed.width()) + "x" +
                              std::to_string(needed.height()) + " > " +
                              std::to_string(room.width()) + "x" + std::to_string(room.height()));
    };
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        // A wrapping label may spread its text over several lines, so measuring it as one line
        // would report it wrongly.
        if (label->isHidden() || label->text().isEmpty() || label->wordWrap()) continue;
        QFontMetrics metrics(label->font());
        check(label->text(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()),
              label->size());
    }
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        if (button->isHidden()) continue;
        QFontMetrics metrics(button->font());
        // The width comes from the size hint because the round indicator and its gap take room
        // beside the text. The height is that of one text line, not the hint's.
        check(button->text(), QSize(button->sizeHint().width(), metrics.height()), button->size());
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        QFontMetrics metrics(button->font());
        // The ampersand marks the shortcut letter and is not drawn, so counting it would make the
        // text seem wider than it is.
        QString text = button->text().remove(QLatin1Char('&'));
        int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        check(text, QSize(metrics.horizontalAdvance(text) + margin, metrics.height()),
              button->size());
    }
    for (QGroupBox *group : dialog->findChildren<QGroupBox *>()) {
        QFontMetrics metrics(group->font());
        // A needed height of 0 can never exceed the room, so the title is judged by its width
        // alone.
        check(group->title(), QSize(metrics.horizontalAdvance(group->title()), 0), group->size());
    }
    return clipped;
}

struct DialogLayout : CommandWindow {
    QFont normal;
    void SetUp() override {
        CommandWindow::SetUp();
        // The application font is shared by the whole process. It is saved here and put back in
        // TearDown, or the last size tried, 24 points, would carry over into later tests.
        normal = QApplication::font();
        ACPI_HANDLE pr = machine->AddScope(ACPI_ROOT_OBJECT, "_PR_");
        machine->AddProcessor(pr, "CPU0", 0, 0x810, 6);
        machine->AddProcessor(pr, "CPU1", 1, 0x818, 6);
        machine->SetThrottlingState(0, 50, 3);
        machine->SetThrottlingState(1, 50, 3);
        machine->AddMethodReturning(sb, "MTH0", 1, kovra::Value::Int(0));
        // The window opens after the machine has its processors and method, since the dialogs
        // under test are reached through them.
        Open();
    }
    void TearDown() override {
        QApplication::setFont(normal);
        CommandWindow::TearDown();
    }
};

TEST_F(DialogLayout, EveryDialogsTextsFitAtAnyFontSize) {
    for (qreal points :
         {6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 16.0, 18.0, 20.0, 24.0}) {
        SCOPED_TRACE(points);
        QFont font = normal;
        font.setPointSizeF(points);
        // The font changes before any dialog of this round opens, so each one is laid out with the
        // size under test.
        QApplication::setFont(font);

        std::vector<std::string> about;
        PmResponder responder;
        // The About box is measured and dismissed inside the responder, while Choose is still
        // running. The result is kept in a variable outside it, to be compared once the box is
        // gone.
        responder.dialog = [&](HWND hwndDlg) {
            about = Clipped(PmWidget(hwndDlg));
            WinDismissDlg(hwndDlg, DID_OK);
        };
        PmSetResponder(responder);
        Choose(CMD_PRODUCT_INFO);
        PmClearResponder();
        EXPECT_EQ(about, std::vector<std::string>{}) << "About";

        ContextMenu(Shown("MTH0"), CMD_EXECUTE);
        ASSERT_NE(hwndMethodsDlg, NULLHANDLE);
        EXPECT_EQ(Clipped(PmWidget(hwndMethodsDlg)), std::vector<std::string>{}) << "Methods";
        PmClickButton(WinWindowFromID(hwndMethodsDlg, DID_CANCEL));
        PmProcessPending();
        // The handle must be null again before the next round, otherwise a dialog laid out in the
        // previous font could be measured.
        ASSERT_EQ(hwndMethodsDlg, NULLHANDLE);

        Choose(CMD_THROTTLING_TEST);
        ASSERT_NE(hwndThrottleDlg, NULLHANDLE);
        // Sending the timer message by hand fills the status line at once. The next check proves
        // that the line holds both processors' values before its width is measured.
        WinSendMsg(hwndThrottleDlg, WM_TIMER, MPFROMSHORT(1), MPVOID);
        EXPECT_EQ(ItemText(hwndThrottleDlg, 23051), "CPU0 50% CPU1 50% ");
        EXPECT_EQ(Clipped(PmWidget(hwndThrottleDlg)), std::vector<std::string>{}) << "Throttling";
        PmClickButton(WinWindowFromID(hwndThrottleDlg, DID_OK));
        PmProcessPending();
        ASSERT_EQ(hwndThrottleDlg, NULLHANDLE);
    }
}

} // namespace
