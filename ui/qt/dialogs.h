// The dialogs of the menu commands, built from their fields. Each control's object name is its
// identifier ("1000", "1020", …; "1" is OK and "2" Cancel), so tests and the layout agree on them.
// What the fields lead to is done by ui/commands.
#pragma once

class QDialog;
class QString;
class QWidget;

// Dialog resources by number.
enum DialogId {
    DlgAbout = 150,
    DlgUserInfo = 151,
    DlgPreferences = 152,
    DlgPriority = 153,
    DlgGeneral = 154,
    DlgAvl = 155,
    DlgComputeSum = 156,
    DlgQuarn = 157,
    DlgVelto = 158,
    DlgHuntlink = 159,
    DlgFast = 161,
};

// A new dialog of that number, owned by `parent`; nullptr for an unknown number. "OK" runs the
// dialog's checks (a refusal shows its message and keeps the dialog open) and its effect. The dialog
// has a fixed size, wide enough for its caption, and no minimise or maximise button.
QDialog* MakeDialog(int id, QWidget* parent);

// The least width of a dialog whose title bar shows `caption` whole.
int DialogWidthForCaption(const QString& caption);

// Runs a dialog from the menu: modal, centred, with the effects that follow its closing by either
// button (the "User:" line, the stored preferences and priority).
void RunDialog(int id);
// What follows the closing of a dialog by either button (`result` is QDialog's result).
void FinishDialog(int id, QDialog* dialog, int result);
