// Message boxes: PM's button sets as a Qt message box, or the responder's answer.
#include "platform/pm/pm_internal.h"
#include "platform/pm/pm_test.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace pmi {
namespace {

// A null pointer becomes an empty string, because building a std::string straight from null is
// undefined.
std::string CopyOut(const char *text) {
    return text ? text : "";
}

struct BoxButton {
    const char *text;
    QMessageBox::ButtonRole role;
    // The result WinMessageBox returns when this button is the one chosen.
    ULONG mbid;
};

// The buttons of each MB_ style, the first one being the default answer.
std::vector<BoxButton> BoxButtons(ULONG style) {
    // Only the low four bits choose the button set; icon and modality bits are masked off here. An
    // unlisted value gets the single OK button, so the list is never empty and callers may use
    // front() unchecked.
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

} // namespace pmi

using namespace pmi;

ULONG WinMessageBox(HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle) {
    // Qt widgets cannot be created without an application object, so this check comes before both
    // the responder and the box.
    if (!QApplication::instance()) return MBID_ERROR;
    std::vector<BoxButton> buttons = BoxButtons(flStyle);
    // An installed responder replaces the box entirely: no widget is built and no modal loop runs.
    // Its callback receives empty strings in place of null ones, and the unmasked style.
    if (const PmResponder *responder = Responder()) {
        if (responder->messageBox)
            return responder->messageBox(pszText ? pszText : "", pszCaption ? pszCaption : "",
                                         flStyle);
        // With no callback set, the first button is the answer, so MB_YESNO yields MBID_YES and
        // MB_ABORTRETRYIGNORE yields MBID_ABORT.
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
    // QMessageBox reports the clicked button as a pointer, so each pointer is kept with its
    // result. The order follows the button list, which makes the front entry the default.
    std::vector<std::pair<QAbstractButton *, ULONG>> map;
    QAbstractButton *cancel = nullptr;
    for (const BoxButton &b : buttons) {
        QPushButton *button = box.addButton(QString::fromLatin1(b.text), b.role);
        map.emplace_back(button, b.mbid);
        if (b.mbid == MBID_CANCEL) cancel = button;
    }
    // The cast holds because every entry came from addButton, which returned a QPushButton.
    box.setDefaultButton(static_cast<QPushButton *>(map.front().first));
    // Without a Cancel button, the choice of escape button is left to Qt.
    if (cancel) box.setEscapeButton(cancel);
    box.setWindowModality(Qt::ApplicationModal);
    if (flStyle & MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    {
        // Raises modalDepth while exec runs Qt's own loop. The queue's wake handlers see that and
        // dispatch posted messages themselves, as WinGetMsg is not reading them meanwhile. The
        // scope ends before the answer is worked out.
        ModalScope scope;
        box.exec();
    }
    for (auto &[button, mbid] : map)
        if (box.clickedButton() == button) return mbid;
    // Reached when the box closed with none of the listed buttons recorded as clicked: Cancel if
    // the set has it, otherwise the first button, such as MBID_OK for a plain OK box.
    return cancel ? MBID_CANCEL : map.front().second;
}
