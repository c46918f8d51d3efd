// The dialogs: computation dialogs that queue a line, the settings dialogs, User Information and
// About. Field reading follows the dialog rules: numeric fields as unsigned numbers (anything else is
// 0), checks on the values as signed numbers.
#include "ui/qt/dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "powerhunt_version.h"
#include "core/hooks.h"
#include "core/password.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "ui/commands/computation_dialogs.h"
#include "ui/commands/settings_dialogs.h"
#include "ui/commands/user_info.h"
#include "ui/qt/icons.h"
#include "ui/qt/main_window.h"

#ifdef HAVE_PH_SEARCH_AVL
#include "search/avl/sum_verify.h"
#endif

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }
QString Text(const std::string& text) { return QString::fromUtf8(text.c_str()); }
QString Id(int id) { return QString::number(id); }

// An unsigned field: leading and trailing blanks allowed, digits only, at most 4294967295; else 0.
uint32_t FieldValue(const QDialog* dialog, int id) {
    const QLineEdit* edit = dialog->findChild<QLineEdit*>(Id(id));
    if (!edit) return 0;
    QByteArray text = edit->text().trimmed().toLatin1();
    if (text.isEmpty()) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    errno = 0;
    unsigned long long value = std::strtoull(text.constData(), nullptr, 10);
    if (errno != 0 || value > 0xFFFFFFFFull) return 0;
    return static_cast<uint32_t>(value);
}

std::string FieldText(const QDialog* dialog, int id) {
    const QLineEdit* edit = dialog->findChild<QLineEdit*>(Id(id));
    return edit ? edit->text().toStdString() : std::string();
}

bool Checked(const QDialog* dialog, int id) {
    const QRadioButton* button = dialog->findChild<QRadioButton*>(Id(id));
    return button && button->isChecked();
}

QLineEdit* AddField(QDialog* dialog, QFormLayout* form, int id, const char* label, const QString& value,
                    int maxLength = 32) {
    auto* edit = new QLineEdit(value, dialog);
    edit->setObjectName(Id(id));
    edit->setMaxLength(maxLength);
    form->addRow(Text(label), edit);
    return edit;
}

QLineEdit* AddNumber(QDialog* dialog, QFormLayout* form, int id, const char* label, int64_t value = 0) {
    return AddField(dialog, form, id, label, QString::number(value), 10);
}

// OK (1) and Cancel (2); OK runs `onOk`, which returns false to keep the dialog open.
void AddButtons(QDialog* dialog, QVBoxLayout* layout, std::function<bool(QDialog*)> onOk,
                bool cancel = true) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    if (cancel) box->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, onOk] {
        if (onOk(dialog)) dialog->accept();
    });
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
}

QDialog* NewDialog(QWidget* parent, int id, const char* caption, QVBoxLayout** layout, QFormLayout** form) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dialog%1").arg(id));
    dialog->setWindowTitle(Text(caption));
    *layout = new QVBoxLayout(dialog);
    *form = new QFormLayout;
    (*layout)->addLayout(*form);
    return dialog;
}

bool Refuse(const char* message) {
    ShowMessage(message, kDialogCaption, MessageWarning);
    return false;
}

QDialog* ComputationDialog(QWidget* parent, bool fast) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, fast ? DlgFast : DlgGeneral,
                                fast ? "FAST computation" : "General computation", &layout, &form);
    AddNumber(dialog, form, 1000, "Power");
    AddNumber(dialog, form, 1001, "Start");
    AddNumber(dialog, form, 1002, "End");
    AddNumber(dialog, form, 1003, "Left terms");
    AddNumber(dialog, form, 1004, "Right terms");
    AddNumber(dialog, form, 1005, fast ? "Depth" : "Duration");
    auto* group = new QGroupBox(QStringLiteral("Search"), dialog);
    auto* row = new QHBoxLayout(group);
    const char* names[] = {"&Best", "&Same", "&Exact"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(Text(names[i]), group);
        radio->setObjectName(Id(1020 + i));
        radio->setChecked(i == 0);
        row->addWidget(radio);
    }
    layout->addWidget(group);
    AddButtons(dialog, layout, [fast](QDialog* d) {
        ComputationFields f;
        f.mode = 0;
        if (Checked(d, 1021)) f.mode = 1;
        if (Checked(d, 1022)) f.mode = 2;
        f.power = FieldValue(d, 1000);
        f.start = FieldValue(d, 1001);
        f.end = FieldValue(d, 1002);
        f.leftTerms = FieldValue(d, 1003);
        f.rightTerms = FieldValue(d, 1004);
        f.limit = FieldValue(d, 1005);
        if (const char* refusal = CheckComputation(f, fast)) return Refuse(refusal);
        AddWorkItem(ComputationLine(f, fast).c_str());
        return true;
    });
    return dialog;
}

// The dialogs with a row of numbers and a line built from them, without checks.
struct NumberDialog {
    int id;
    const char* caption;
    const char* labels[5];
    int count;
    std::string (*line)(const uint32_t* v);
};

const NumberDialog kNumberDialogs[] = {
    {DlgAvl,
     "Compute with AVL",
     {"Power", "Start", "End", "Number of terms", "Memory size (megabytes)"},
     5,
     [](const uint32_t* v) { return AvlLine(v[0], v[1], v[2], v[3], v[4]); }},
    {DlgQuarn,
     "Quarn's algorithm",
     {"Power", "Start", "End", "Type"},
     4,
     [](const uint32_t* v) { return QuarnLine(v[0], v[1], v[2], v[3]); }},
    {DlgVelto,
     "Velto's algorithm",
     {"Type", "Start", "End", "Memory"},
     4,
     [](const uint32_t* v) { return VeltoLine(v[0], v[1], v[2], v[3]); }},
};

QDialog* LineDialog(QWidget* parent, const NumberDialog& fields) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, fields.id, fields.caption, &layout, &form);
    for (int i = 0; i < fields.count; ++i) AddNumber(dialog, form, 1000 + i, fields.labels[i]);
    const NumberDialog* s = &fields;
    AddButtons(dialog, layout, [s](QDialog* d) {
        uint32_t v[5] = {};
        for (int i = 0; i < s->count; ++i) v[i] = FieldValue(d, 1000 + i);
        AddWorkItem(s->line(v).c_str());
        return true;
    });
    return dialog;
}

QDialog* ComputeSumDialog(QWidget* parent) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, DlgComputeSum, "Compute Sum", &layout, &form);
    AddNumber(dialog, form, 1000, "Power");
    AddNumber(dialog, form, 1001, "Terms");
    QLineEdit* sum = AddField(dialog, form, 1002, "Sum", QStringLiteral("0"), 254);
    sum->setMinimumWidth(360);
    AddButtons(dialog, layout, [](QDialog* d) {
#ifdef HAVE_PH_SEARCH_AVL
        std::string power = std::to_string(FieldValue(d, 1000)), terms = std::to_string(FieldValue(d, 1001));
        std::string text = FieldText(d, 1002).substr(0, 254);
        uint32_t k = 0, n = 0;
        Value128 value;
        if (const char* refusal =
                CheckSumVerificationFields(power.c_str(), terms.c_str(), text.c_str(), &k, &n, &value))
            return Refuse(refusal);
        if (const char* refusal = StartSumVerification(k, n, text.c_str())) return Refuse(refusal);
#else
        (void)d;
#endif
        return true;
    });
    return dialog;
}

QDialog* PreferencesDialog(QWidget* parent) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, DlgPreferences, "Preferences", &layout, &form);
    AddNumber(dialog, form, 1000, "Save each (minutes)", GetSettingInt("SaveFrequency"));
    AddNumber(dialog, form, 1001, "Display each (seconds)", GetSettingInt("DisplayFrequency"));
    AddButtons(dialog, layout, [](QDialog*) { return true; });
    return dialog;
}

QDialog* PriorityDialog(QWidget* parent) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, DlgPriority, "Set Priority", &layout, &form);
    const char* texts[] = {
        "Pick a priority between 1 and 10 where 1 is the lowest priority and 10 is the highest.  Screen "
        "savers run "
        "at priority 4.  Most applications run at priority 9.",
        "It is strongly recommended that you use the default priority of 1.  This program is unlikely to run "
        "any "
        "faster at a higher priority.",
        "The only time you should raise the priority is when another process, such as a screen saver, is "
        "stealing "
        "CPU cycles from this program."};
    for (const char* text : texts) {
        auto* label = new QLabel(Text(text), dialog);
        label->setWordWrap(true);
        layout->insertWidget(layout->count() - 1, label);
    }
    AddNumber(dialog, form, 1030, "Priority:", GetSettingInt("Priority"));
    AddButtons(dialog, layout, [](QDialog*) { return true; });
    dialog->setMinimumWidth(420);
    return dialog;
}

QDialog* HuntlinkDialog(QWidget* parent) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, DlgHuntlink, "Huntlink", &layout, &form);
    AddNumber(dialog, form, 1000, "Get work on power (0=any power)", HuntlinkFieldValue());
    AddButtons(dialog, layout, [](QDialog* d) {
        ApplyHuntlink(static_cast<int32_t>(FieldValue(d, 1000)));
        return true;
    });
    return dialog;
}

QDialog* AboutDialog(QWidget* parent) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, DlgAbout, "About Powerhunt", &layout, &form);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(BusyIcon().pixmap(48, 48));  // the program's own icon
    row->addWidget(icon, 0, Qt::AlignTop);
    QString text = QStringLiteral(
                       "<b>Powerhunt Version %1</b><br><br>"
                       "A volunteer search for integer solutions of equal sums of like powers,<br>"
                       "x1^k + &hellip; + xm^k = y1^k + &hellip; + yn^k.<br><br>"
                       "Written for the Powerhunt project by its volunteers, for Linux with Qt.<br><br>"
                       "Results and questions: %2<br>"
                       "(the \"ContactAddress\" setting in POWERHUNT.INI)")
                       .arg(QLatin1String(kPowerhuntVersion), Text(ContactAddress()).toHtmlEscaped());
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("credits"));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label);
    layout->insertLayout(0, row);
    AddButtons(
        dialog, layout, [](QDialog*) { return true; }, false);
    return dialog;
}

QDialog* UserInfoDialog(QWidget* parent) {
    QVBoxLayout* layout;
    QFormLayout* form;
    QDialog* dialog = NewDialog(parent, DlgUserInfo, "User Information", &layout, &form);
    UserInfo info = LoadUserInfo();
    AddField(dialog, form, 1000, "User Name", Text(info.userName), 255);
    AddField(dialog, form, 1001, "E-mail address", Text(info.email), 255);
    AddField(dialog, form, 1002, "Team Name", Text(info.teamName), 255);
    auto* passwordRow = new QHBoxLayout;
    auto* password = new QLineEdit(Text(LoadPassword()), dialog);
    password->setObjectName(QStringLiteral("1011"));
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(255);
    auto* random = new QPushButton(QStringLiteral("Random Password"), dialog);
    random->setObjectName(QStringLiteral("1012"));
    random->setAutoDefault(false);
    QObject::connect(random, &QPushButton::clicked, dialog, [password] {
        password->setText(Text(RandomPassword(static_cast<uint32_t>(SteadyMilliseconds()))));
    });
    passwordRow->addWidget(password);
    passwordRow->addWidget(random);
    form->addRow(QStringLiteral("Password"), passwordRow);

    struct Radio {
        int id;
        const char* text;
        int value;
    };
    const Radio cpus[] = {{1031, "386/486", 1},        {1032, "Pentium/MMX", 2},
                          {1035, "Celeron", 3},        {1033, "Pentium Pro/II/III", 4},
                          {1034, "Cyrix 6x86/MII", 5}, {1036, "AMD K5/K6/K6-2/K6-3", 6},
                          {1040, "AMD Athlon", 7},     {1041, "Other", 8}};
    auto* cpuGroup = new QGroupBox(QStringLiteral("CPU"), dialog);
    auto* cpuLayout = new QGridLayout(cpuGroup);
    auto* cpuButtons = new QButtonGroup(dialog);
    int n = 0;
    for (const Radio& r : cpus) {
        auto* radio = new QRadioButton(Text(r.text), cpuGroup);
        radio->setObjectName(Id(r.id));
        radio->setChecked(info.cpuType == r.value);
        cpuButtons->addButton(radio, r.value);
        cpuLayout->addWidget(radio, n / 2, n % 2);
        ++n;
    }
    layout->addWidget(cpuGroup);
    auto* numbers = new QFormLayout;
    layout->addLayout(numbers);
    AddNumber(dialog, numbers, 1003, "CPU speed", info.cpuSpeed);
    AddNumber(dialog, numbers, 1004, "CPU Number", info.cpuNumber)->setReadOnly(true);
    AddNumber(dialog, numbers, 1005, "Number of CPUs", info.cpus)->setReadOnly(true);
    AddField(dialog, numbers, 1006, "CPU hours/day", QString(), 10);  // not used

    const Radio connections[] = {
        {1037, "Manual reservation", 0}, {1038, "Dial-up connection", 1}, {1039, "Network connection", 2}};
    auto* netGroup = new QGroupBox(QStringLiteral("Connection"), dialog);
    auto* netLayout = new QVBoxLayout(netGroup);
    auto* netButtons = new QButtonGroup(dialog);
    for (const Radio& r : connections) {
        auto* radio = new QRadioButton(Text(r.text), netGroup);
        radio->setObjectName(Id(r.id));
        radio->setChecked(info.dialup == r.value);
        netButtons->addButton(radio, r.value);
        netLayout->addWidget(radio);
    }
    layout->addWidget(netGroup);
    auto* server = new QFormLayout;
    layout->addLayout(server);
    AddField(dialog, server, 1007, "Server", Text(info.serverName), 255);
    AddField(dialog, server, 1008, "port", Text(info.serverPort), 5);
    AddField(dialog, server, 1009, "Proxy", Text(info.proxyName), 255);
    AddField(dialog, server, 1010, "port", Text(info.proxyPort), 5);

    AddButtons(dialog, layout, [cpuButtons, netButtons](QDialog* d) {
        UserInfo next = LoadUserInfo();
        if (netButtons->checkedId() >= 0) next.dialup = netButtons->checkedId();
        next.cpuType = cpuButtons->checkedId() >= 0 ? cpuButtons->checkedId() : 0;
        next.userName = FieldText(d, 1000);
        next.email = FieldText(d, 1001);
        next.teamName = FieldText(d, 1002);
        next.cpuSpeed = static_cast<int32_t>(FieldValue(d, 1003));
        next.serverName = FieldText(d, 1007);
        next.serverPort = FieldText(d, 1008);
        next.proxyName = FieldText(d, 1009);
        next.proxyPort = FieldText(d, 1010);
        const std::string newPassword = FieldText(d, 1011);
        if (std::string refusal = CheckUserInfo(next, newPassword); !refusal.empty()) return Refuse(refusal.c_str());
        if (std::string failure = ApplyUserInfo(next, newPassword); !failure.empty()) {
            ShowMessage(failure.c_str(), kDialogCaption, MessageError);
            return false;
        }
        UpdateHuntlinkItem();
        return true;
    });
    return dialog;
}

// The dialogs keep the size they open with, as dialogs from resources do: a title bar with a close
// button only, and at least as wide as their caption needs. The title font belongs to the desktop; a
// bold application font and room for the icon and the buttons are a close, generous stand-in.
void FixDialogSize(QDialog* dialog) {
    SetFixedDialogFlags(dialog);
    int width = std::max({dialog->sizeHint().width(), dialog->minimumSizeHint().width(),
                          dialog->minimumWidth(), DialogWidthForCaption(dialog->windowTitle())});
    int height = dialog->hasHeightForWidth() ? dialog->heightForWidth(width) : dialog->sizeHint().height();
    height = std::max(height, dialog->minimumSizeHint().height());
    dialog->setFixedSize(width, height);
}

QDialog* Build(int id, QWidget* parent) {
    switch (id) {
        case DlgGeneral:
            return ComputationDialog(parent, false);
        case DlgFast:
            return ComputationDialog(parent, true);
        case DlgComputeSum:
            return ComputeSumDialog(parent);
        case DlgPreferences:
            return PreferencesDialog(parent);
        case DlgPriority:
            return PriorityDialog(parent);
        case DlgHuntlink:
            return HuntlinkDialog(parent);
        case DlgAbout:
            return AboutDialog(parent);
        case DlgUserInfo:
            return UserInfoDialog(parent);
        default:
            for (const NumberDialog& fields : kNumberDialogs)
                if (fields.id == id) return LineDialog(parent, fields);
            return nullptr;
    }
}

}  // namespace

int DialogWidthForCaption(const QString& caption) {
    QFont font = QApplication::font();
    font.setBold(true);
    QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 8 * metrics.height();
}

QDialog* MakeDialog(int id, QWidget* parent) {
    QDialog* dialog = Build(id, parent);
    if (dialog) FixDialogSize(dialog);
    return dialog;
}

void RunDialog(int id) {
    QDialog* dialog = MakeDialog(id, MainWindow());
    if (!dialog) return;
    FinishDialog(id, dialog, ShowDialog(dialog));
    delete dialog;
}

void FinishDialog(int id, QDialog* dialog, int result) {
    if (id == DlgPreferences) {
        int32_t save = GetSettingInt("SaveFrequency"), display = GetSettingInt("DisplayFrequency");
        if (result == QDialog::Accepted) {
            save = static_cast<int32_t>(FieldValue(dialog, 1000));
            display = static_cast<int32_t>(FieldValue(dialog, 1001));
        }
        if (!ApplyPreferences(save, display) && result == QDialog::Accepted)
            ShowMessage(SettingsNotWrittenMessage().c_str(), kDialogCaption, MessageError);
    } else if (id == DlgPriority) {
        uint32_t level = static_cast<uint32_t>(GetSettingInt("Priority"));
        if (result == QDialog::Accepted) level = FieldValue(dialog, 1030);
        if (!ApplyPriorityLevel(level) && result == QDialog::Accepted)
            ShowMessage(SettingsNotWrittenMessage().c_str(), kDialogCaption, MessageError);
    } else if (id == DlgUserInfo) {
        if (!WriteUserLine())
            ShowMessage("Cannot write SOLUTION.TXT: the user information is stored, its User: line is not.",
                        kDialogCaption, MessageError);
    }
}
