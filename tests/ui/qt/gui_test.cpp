// The desktop program under the offscreen platform: dialogs and the lines they queue, menus and their
// run states, the pane, the tray icon, the start at login, centring, the game, closing during a
// search, a second copy, and the screenshots of the window, the tray pictures and the game.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include "core/compute_thread.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "ui/commands/start_at_boot.h"
#include "ui/console/instance.h"
#include "ui/console/startup.h"
#include "ui/pane/output_pane.h"
#include "ui/qt/dialogs.h"
#include "ui/qt/icons.h"
#include "ui/qt/main_window.h"
#include "ui/qt/morpion.h"
#include "ui/qt/pane_view.h"
#include "ui/qt/startup.h"

namespace {

std::vector<std::string> messages;  // message boxes, as "caption: text"
void RecordMessage(const char* text, const char* caption, int) {
    messages.push_back(std::string(caption) + ": " + text);
}

// A general search that runs until it is asked to stop, then leaves a checkpoint file.
std::atomic<int> searchesEntered{0};
int WaitingSearch(WorkItem*) {
    searchesEntered.fetch_add(1);
    while (!(PollControlFlags() & StopRequested)) SleepMilliseconds(5);
    std::FILE* f = std::fopen("S5-100.2", "wb");
    if (f) {
        std::fputs("checkpoint", f);
        std::fclose(f);
    }
    return 1;
}
void RegisterWaitingSearch() { SearchDrivers[Sum] = WaitingSearch; }

void SetField(QDialog* dialog, int id, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::number(id));
    QVERIFY2(edit, qPrintable(QStringLiteral("field %1").arg(id)));
    edit->setText(text);
}

void ClickOk(QDialog* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("1"))->click(); }

QString MenuText(int id) {
    QAction* action = FindMenuAction(id);
    return action ? action->text() : QString();
}

// The window's own message hook shows boxes; the tests record them instead.
void OpenMainWindow() {
    CreateMainWindow();
    ShowMessageHook = RecordMessage;
}

PaneView* Pane() { return static_cast<PaneView*>(MainWindow()->centralWidget()); }

// The game window open, its board made `side` pixels square.
QWidget* OpenBoard(int side) {
    OpenMorpionWindow();
    QWidget* board = MorpionBoardView();
    board->setFixedSize(side, side);
    MorpionWindow()->adjustSize();
    return board;
}

QString ShotFolder() {
    QString folder = qEnvironmentVariable("POWERHUNT_SHOTS", QStringLiteral("gui-shots"));
    QDir().mkpath(folder);
    return folder;
}

// The window as a desktop shows it: a title bar above the grabbed window, and a panel below with the
// tray icon's picture and its tip.
QImage Framed(QWidget* window, QSystemTrayIcon* tray) {
    QImage inside = window->grab().toImage();
    const int bar = 26, panel = 30;
    QImage image(inside.width(), inside.height() + bar + panel, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x30, 0x38));
    QPainter p(&image);
    p.drawPixmap(6, 5, window->windowIcon().pixmap(16));
    p.setPen(Qt::white);
    p.drawText(QRect(28, 0, inside.width() - 28, bar), Qt::AlignVCenter, window->windowTitle());
    p.drawImage(0, bar, inside);
    int y = bar + inside.height();
    p.fillRect(0, y, inside.width(), panel, QColor(0x20, 0x20, 0x24));
    p.drawPixmap(inside.width() - 28, y + 4, tray->icon().pixmap(22));
    p.drawText(QRect(0, y, inside.width() - 36, panel), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("tray tip: ") + tray->toolTip());
    return image;
}

}  // namespace

class GuiTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempWorkFolder> folder;

private slots:
    void init() {
        folder = std::make_unique<TempWorkFolder>();
        messages.clear();
        ShowMessageHook = RecordMessage;
    }

    void cleanup() {
        StopComputation();
        WaitForThreads();
        if (MainWindow()) DiscardMainWindow();
        StopControlSocket();
        folder.reset();
    }

    void computationDialogsQueueTheirLines() {
        SearchDrivers[Sum] = WaitingSearch;  // keeps the queued item in place while the test looks
        std::unique_ptr<QDialog> general(MakeDialog(DlgGeneral, nullptr));
        const char* values[] = {"5", "100", "200", "2", "3", "0"};
        for (int i = 0; i < 6; ++i) SetField(general.get(), 1000 + i, QString::fromLatin1(values[i]));
        general->findChild<QRadioButton*>(QStringLiteral("1021"))->setChecked(true);
        ClickOk(general.get());
        QCOMPARE(general->result(), int(QDialog::Accepted));
        std::string line;
        QVERIFY(GetQueueLine(0, &line));
        QCOMPARE(line, std::string("SUM=5,100,200,2,3,1,100,0"));
        StopComputation();
        WaitForThreads();

        struct Case {
            int id;
            QStringList fields;
            const char* line;
        };
        const Case cases[] = {
            {DlgFast,
             {QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("2"),
              QStringLiteral("2"), QStringLiteral("7")},
             "FAST=5,100,200,2,2,0,100,7"},
            {DlgAvl,
             {QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("3"),
              QStringLiteral("64")},
             "ADD=4,1,1000,3,64"},
            {DlgQuarn,
             {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("7")},
             "QUARN=5,10,20,7"},
            {DlgVelto,
             {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("16")},
             "VELTO=3,1,2,16"},
            // Text that is not an unsigned number reads as 0.
            {DlgQuarn,
             {QStringLiteral(" 5 "), QStringLiteral("x"), QStringLiteral("-3"),
              QStringLiteral("99999999999")},
             "QUARN=5,0,0,0"},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QDialog> dialog(MakeDialog(c.id, nullptr));
            for (int i = 0; i < c.fields.size(); ++i) SetField(dialog.get(), 1000 + i, c.fields[i]);
            QVERIFY(
                QueueWorkLine("SUM=5,100,200,2,3,1,100,0"));  // a line in front keeps the added one queued
            int before = GetQueueCount();
            ClickOk(dialog.get());
            StopComputation();
            WaitForThreads();
            QVERIFY(GetQueueLine(before, &line));
            QCOMPARE(line, std::string(c.line));
        }
        QVERIFY(messages.empty());
    }

    void computationDialogsRefuseWithTheirMessages() {
        struct Case {
            bool fast;
            const char* power;
            const char* start;
            const char* end;
            const char* left;
            const char* right;
            const char* limit;
            const char* message;  // nullptr: accepted
        };
        const Case cases[] = {
            {false, "257", "1", "2", "1", "2", "0", "Please enter a power between 2 and 256"},
            {false, "1", "1", "2", "1", "2", "0", "Please enter a power between 2 and 256"},
            {false, "5", "7", "7", "1", "2", "0", "Please enter a start lower than an end"},
            {false, "5", "1", "7", "3", "2", "0",
             "Number of left terms must be lower than number of right terms"},
            {false, "5", "1", "7", "2", "2", "0", nullptr},
            {true, "5", "1", "7", "2", "3", "0", "Depth must be greater than 0"},
            {true, "5", "8", "7", "2", "3", "0", "Please enter a start lower than an end"},
        };
        QVERIFY(QueueWorkLine("SUM=5,100,200,2,3,1,100,0"));
        SearchDrivers[Sum] = WaitingSearch;
        for (const Case& c : cases) {
            messages.clear();
            std::unique_ptr<QDialog> dialog(MakeDialog(c.fast ? DlgFast : DlgGeneral, nullptr));
            const char* values[] = {c.power, c.start, c.end, c.left, c.right, c.limit};
            for (int i = 0; i < 6; ++i) SetField(dialog.get(), 1000 + i, QString::fromLatin1(values[i]));
            int before = GetQueueCount();
            ClickOk(dialog.get());
            if (c.message) {
                QCOMPARE(messages, std::vector<std::string>{std::string("Powerhunt: ") + c.message});
                QVERIFY(dialog->result() != QDialog::Accepted);  // stays open
                QCOMPARE(GetQueueCount(), before);
            } else {
                QVERIFY(messages.empty());
                QCOMPARE(GetQueueCount(), before + 1);
            }
        }
    }

    void settingsDialogsStoreClampedValues() {
        struct Case {
            int id, field;
            const char* value;
            bool ok;
            const char* key;
            int stored;
        };
        SetSettingInt("Priority", 3);
        const Case cases[] = {
            {DlgPreferences, 1000, "0", true, "SaveFrequency", 1},
            {DlgPreferences, 1001, "45", true, "DisplayFrequency", 45},
            {DlgPriority, 1030, "0", true, "Priority", 1},
            {DlgPriority, 1030, "11", true, "Priority", 10},
            {DlgPriority, 1030, "7", false, "Priority", 10},  // Cancel keeps the stored level
        };
        for (const Case& c : cases) {
            std::unique_ptr<QDialog> dialog(MakeDialog(c.id, nullptr));
            SetField(dialog.get(), c.field, QString::fromLatin1(c.value));
            FinishDialog(c.id, dialog.get(), c.ok ? QDialog::Accepted : QDialog::Rejected);
            QCOMPARE(GetSettingInt(c.key), c.stored);
        }
        QVERIFY(folder->Read("POWERHUNT.INI").find("SaveFrequency=1") != std::string::npos);
        std::unique_ptr<QDialog> huntlink(MakeDialog(DlgHuntlink, nullptr));
        SetField(huntlink.get(), 1000, QStringLiteral("6"));
        ClickOk(huntlink.get());
        QCOMPARE(GetSettingInt("WorkPower"), 6);
    }

    void userInformationNoticesAChangedPassword() {
        auto run = [](const QString& password, const QString& port) {
            std::unique_ptr<QDialog> dialog(MakeDialog(DlgUserInfo, nullptr));
            SetField(dialog.get(), 1000, QStringLiteral("Ada"));
            SetField(dialog.get(), 1008, port);
            dialog->findChild<QRadioButton*>(QStringLiteral("1039"))->setChecked(true);
            dialog->findChild<QRadioButton*>(QStringLiteral("1040"))->setChecked(true);
            SetField(dialog.get(), 1011, password);
            ClickOk(dialog.get());
            FinishDialog(DlgUserInfo, dialog.get(), dialog->result());
        };
        run(QStringLiteral("first"), QStringLiteral("12345"));  // the first password: no notice
        QCOMPARE(GetSettingInt("DIALUP"), 2);
        QCOMPARE(GetSettingInt("CpuType"), 7);
        QCOMPARE(GetSettingText("ServerPort"), std::string("12345"));
        QCOMPARE(folder->Read("LOG.TXT").find("PASSWORD="), std::string::npos);
        run(QStringLiteral("first"),
            QStringLiteral("123456"));  // unchanged: no notice; the port field holds 5
        QCOMPARE(GetSettingText("ServerPort"), std::string("12345"));
        QCOMPARE(folder->Read("LOG.TXT").find("PASSWORD="), std::string::npos);
        messages.clear();
        run(QStringLiteral("first"), QStringLiteral("0"));  // refused with the field's limit, nothing stored
        QCOMPARE(GetSettingText("ServerPort"), std::string("12345"));
        QVERIFY(!messages.empty() && messages.back().find("from 1 to 65535") != std::string::npos);
        run(QStringLiteral("second"), QStringLiteral("1"));
        std::string outbox = folder->Read("LOG.TXT");
        QVERIFY(outbox.find("PASSWORD=") != std::string::npos);
        QCOMPARE(outbox.find("PASSWORD="), outbox.rfind("PASSWORD="));
        QVERIFY(outbox.find("first") == std::string::npos);  // the old password goes out protected
        QVERIFY(folder->Read("SOLUTION.TXT").find("User: Name Ada") != std::string::npos);

        std::unique_ptr<QDialog> dialog(MakeDialog(DlgUserInfo, nullptr));
        dialog->findChild<QPushButton*>(QStringLiteral("1012"))->click();
        QString random = dialog->findChild<QLineEdit*>(QStringLiteral("1011"))->text();
        QCOMPARE(random.size(), 10);
        for (QChar c : random)
            QVERIFY(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('a') && c <= QLatin1Char('z')));
    }

    // Dialogs are fixed in size like resource dialogs: a close button only, and wide enough for the
    // caption ("General ... putation" and "Quarn...orithm" were cut).
    void dialogsShowTheirCaptionsAndHaveNoMinimiseOrMaximise() {
        QFont bold = QApplication::font();
        bold.setBold(true);
        for (int id : {DlgAbout, DlgUserInfo, DlgPreferences, DlgPriority, DlgGeneral, DlgAvl, DlgComputeSum,
                       DlgQuarn, DlgVelto, DlgHuntlink, DlgFast}) {
            std::unique_ptr<QDialog> dialog(MakeDialog(id, nullptr));
            QString caption = dialog->windowTitle();
            Qt::WindowFlags flags = dialog->windowFlags();
            QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)), qPrintable(caption));
            QVERIFY2((flags & Qt::CustomizeWindowHint) && (flags & Qt::WindowTitleHint) &&
                         (flags & Qt::WindowCloseButtonHint),
                     qPrintable(caption));
            dialog->show();
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            QCOMPARE(dialog->size(), dialog->minimumSize());
            // The caption in a bold title font, with room for the window's icon and close button.
            QVERIFY2(dialog->width() >= QFontMetrics(bold).horizontalAdvance(caption) + 100, qPrintable(caption));
            QVERIFY(dialog->width() >= dialog->minimumSizeHint().width());
            QVERIFY(dialog->height() >= dialog->minimumSizeHint().height());
            dialog->hide();
        }
    }

    void menusCarryTheCommandsAndFollowTheRunState() {
        RegisterSearchDrivers();
        OpenMainWindow();
        QStringList titles;
        for (QAction* menu : MainWindow()->menuBar()->actions()) titles << menu->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&Test"), QStringLiteral("&Options"),
                                      QStringLiteral("&Help"), QStringLiteral("&Game")}));
        QStringList test;
        for (QAction* a : MainWindow()->menuBar()->actions()[0]->menu()->actions())
            test << (a->isSeparator() ? QStringLiteral("-")
                                      : QStringLiteral("%1 %2").arg(a->data().toInt()).arg(a->text()));
        QCOMPARE(
            test,
            (QStringList{
                QStringLiteral("32799 &Enter Huntlink\tCtrl+E"), QStringLiteral("32780 &New\tCtrl+N"),
                QStringLiteral("32786 &Compute with AVL\tCtrl+C"),
                QStringLiteral("32787 Co&mpute Sum\tCtrl+M"), QStringLiteral("32788 Qu&arn search\tCtrl+H"),
                QStringLiteral("32794 &Velto search\tCtrl+R"),
                QStringLiteral("32801 &Fast Computation\tCtrl+F"), QStringLiteral("-"),
                QStringLiteral("32772 &Status\tCtrl+S"), QStringLiteral("32771 &User Information\tCtrl+U"),
                QStringLiteral("-"), QStringLiteral("32773 C&ontinue\tCtrl+O"), QStringLiteral("-"),
                QStringLiteral("32781 E&xit\tAlt+F4")}));
        QVERIFY(!FindMenuAction(CmdHelpTopics)->isEnabled());
        QCOMPARE(MenuText(CmdNormalInstall), QStringLiteral("Normal Install"));
        QCOMPARE(MenuText(CmdMorpion), QStringLiteral("&Play Morpion"));

        // The state changes arrive from the computing threads.
        std::thread([] { SetMenuState(1); }).join();
        QTRY_COMPARE(MenuText(CmdStop), QStringLiteral("Stop\tESC"));
        QVERIFY(!FindMenuAction(CmdContinue));
        QVERIFY(!FindMenuAction(CmdComputeSum)->isEnabled());
        std::thread([] { SetMenuState(2); }).join();
        QTRY_COMPARE(MenuText(CmdStop), QStringLiteral("Stopping\tESC"));
        std::thread([] { SetMenuState(0); }).join();
        QTRY_COMPARE(MenuText(CmdContinue), QStringLiteral("C&ontinue\tCtrl+O"));
        QTRY_COMPARE(MainWindow()->windowTitle(), QStringLiteral("Powerhunt - IDLE"));

        // The tray popup: the Test menu without Huntlink and Fast, nothing greyed or checked.
        std::unique_ptr<QMenu> tray(BuildTrayMenu(nullptr));
        QCOMPARE(tray->actions().size(), 3);
        QStringList trayTest;
        for (QAction* a : tray->actions()[0]->menu()->actions())
            if (!a->isSeparator()) trayTest << QString::number(a->data().toInt());
        QCOMPARE(trayTest,
                 (QStringList{QStringLiteral("32780"), QStringLiteral("32786"), QStringLiteral("32787"),
                              QStringLiteral("32788"), QStringLiteral("32794"), QStringLiteral("32772"),
                              QStringLiteral("32771"), QStringLiteral("32773"), QStringLiteral("32781")}));
    }

    void acceleratorOfAGreyedItemDoesNothing() {
        SearchDrivers[Sum] = WaitingSearch;
        OpenMainWindow();
        QVERIFY(QueueWorkLine("SUM=5,100,200,2,3,1,100,0"));
        RunAccelerator(CmdContinue);  // Ctrl+O
        QTRY_COMPARE(MenuText(CmdStop), QStringLiteral("Stop\tESC"));
        RunAccelerator(CmdContinue);    // again while running: harmless
        RunAccelerator(CmdComputeSum);  // Ctrl+M is greyed while running: no dialog opens
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        RunAccelerator(CmdStop);  // Esc
        QTRY_COMPARE(MenuText(CmdContinue), QStringLiteral("C&ontinue\tCtrl+O"));
        RunAccelerator(CmdStop);         // Esc while idle: nothing
        RunAccelerator(CmdContextHelp);  // Shift+F1 has no handler
        std::string line;
        QVERIFY(GetQueueLine(0, &line));
    }

    void paneShowsTheLast47LinesCutAt127() {
        OpenMainWindow();
        QMainWindow* window = MainWindow();
        window->resize(900, Pane()->LineHeight() * 60 + 60);
        window->show();
        std::thread([] {
            for (int i = 1; i <= 59; ++i) PrintOutputF("line %d\n", i);
        }).join();
        PrintOutput("line 60\n");
        QTRY_VERIFY(!Pane()->grab().isNull());
        QStringList lines = Pane()->DrawnLines();
        QCOMPARE(lines.size(), 47);
        QCOMPARE(lines.first(), QStringLiteral("line 14"));
        QCOMPARE(lines.last(), QStringLiteral("line 60"));

        PrintOutput((std::string(200, 'x') + "\n").c_str());
        QCOMPARE(Pane()->DrawnLines().last(), QString(127, QLatin1Char('x')));
        OverwriteLastLine.store(1);
        PrintOutput("progress\n");
        QCOMPARE(Pane()->DrawnLines().last(), QStringLiteral("progress"));
        QCOMPARE(Pane()->DrawnLines().at(45), QStringLiteral("line 60"));

        // A small window draws only the lines that fit.
        window->resize(400, Pane()->LineHeight() * 5 + MainWindow()->menuBar()->height());
        QTRY_VERIFY(Pane()->DrawnLines().size() <= 6);
    }

    void trayOnAndOffLeavesOneIcon() {
        TrayAvailable = [] { return true; };
        OpenMainWindow();
        UpdateTrayIconNow(TrayAdd, kProgramTitle);
        QVERIFY(TrayIcon());
        QCOMPARE(TrayIcon()->toolTip(), QStringLiteral("Powerhunt 4.0"));
        SetStatusTitle(std::string(100, 't').c_str());
        QCOMPARE(TrayIcon()->toolTip().size(), 63);

        RunCommand(CmdTrayIcon);  // off
        QVERIFY(!TrayIcon());
        QVERIFY(!FindMenuAction(CmdTrayIcon)->isChecked());
        RunCommand(CmdTrayIcon);  // on again
        QCoreApplication::processEvents();
        QCOMPARE(MainWindow()->findChildren<QSystemTrayIcon*>().size(), qsizetype(1));
        QVERIFY(FindMenuAction(CmdTrayIcon)->isChecked());
        QCOMPARE(GetSettingInt("TrayIcon"), 1);

        RunCommand(CmdNoIcon);  // hidden mode: the icon goes and the warning shows once
        QCoreApplication::processEvents();
        QVERIFY(!TrayIcon());
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY(messages[0].rfind("Warning: WARNING: Without an icon, Powerhunt hides its window", 0) == 0);
        QVERIFY(FindMenuAction(CmdNoIcon)->isChecked());
        QVERIFY(!FindMenuAction(CmdTrayIcon)->isChecked());
        RunCommand(CmdNoIcon);  // off: the icon does not come back by itself
        QVERIFY(!TrayIcon());
        QCOMPARE(messages.size(), size_t(1));

        // Busy and idle pictures follow the running threads.
        RunCommand(CmdTrayIcon);
        QVERIFY(TrayIcon());
        TimerRunning.store(1);
        UpdateTrayIconNow(TrayModify, kProgramTitle);
        QCOMPARE(TrayIcon()->icon().pixmap(32).toImage(), BusyIcon().pixmap(32).toImage());
        TimerRunning.store(0);
        UpdateTrayIconNow(TrayModify, kProgramTitle);
        QCOMPARE(TrayIcon()->icon().pixmap(32).toImage(), IdleIcon().pixmap(32).toImage());

        // Minimised with the tray icon the window hides; a double click on the icon toggles it.
        MainWindow()->show();
        MainWindow()->showMinimized();
        QTRY_VERIFY(!MainWindow()->isVisible());
        emit TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(MainWindow()->isVisible() && !MainWindow()->isMinimized());
        emit TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!MainWindow()->isVisible());
        emit TrayIcon()->activated(QSystemTrayIcon::Trigger);  // a single click does nothing
        QVERIFY(!MainWindow()->isVisible());
    }

    // The timer thread refreshes the icon with the program's name right after a search set its
    // status title; the tip showed "Powerhunt 4.0" while the search ran.
    void trayTipKeepsTheStatusTitle() {
        TrayAvailable = [] { return true; };
        OpenMainWindow();
        UpdateTrayIconNow(TrayAdd, kProgramTitle);
        std::thread([] {
            SetStatusTitle("5,140 (1,4)");
            UpdateTrayIcon(TrayModify, kProgramTitle);
        }).join();
        QTRY_COMPARE(MainWindow()->windowTitle(), QStringLiteral("Powerhunt - 5,140 (1,4)"));
        QCoreApplication::processEvents();
        QCOMPARE(TrayIcon()->toolTip(), QStringLiteral("Powerhunt - 5,140 (1,4)"));
        RunCommand(CmdTrayIcon);  // off and on again during the search
        RunCommand(CmdTrayIcon);
        QCOMPARE(TrayIcon()->toolTip(), QStringLiteral("Powerhunt - 5,140 (1,4)"));
    }

    void startAtLoginEntryFromTheMenu() {
        OpenMainWindow();
        CheckBootInstall();
        UpdateInstallMenu();
        QVERIFY(!FindMenuAction(CmdUninstall)->isEnabled());
        std::string entry = AutostartFolder() + "/" + AutostartFileName(ProgramPath(), CurrentFolder());
        QVERIFY(entry.rfind(folder->path(), 0) == 0);
        RunCommand(CmdServiceInstall);
        QVERIFY(QFile::exists(QString::fromStdString(entry)));
        QVERIFY(FindMenuAction(CmdUninstall)->isEnabled());
        QVERIFY(FindMenuAction(CmdNormalInstall)->isChecked());
        QVERIFY(!FindMenuAction(CmdServiceInstall)->isChecked());
        QCOMPARE(Pane()->DrawnLines().last(),
                 QStringLiteral("You can disable this by clicking on Options/Uninstall"));
        RunCommand(CmdUninstall);
        QVERIFY(!QFile::exists(QString::fromStdString(entry)));
        QVERIFY(!FindMenuAction(CmdUninstall)->isEnabled());
        QVERIFY(!FindMenuAction(CmdNormalInstall)->isChecked());
    }

    void centringFollowsTheFormula() {
        QCOMPARE(CentredPosition(QRect(100, 100, 640, 480), QSize(201, 101)), QPoint(319, 289));
        // Division toward zero when the box is wider than the window.
        QCOMPARE(CentredPosition(QRect(10, 10, 100, 100), QSize(201, 203)), QPoint(-40, -41));

        OpenMainWindow();
        MainWindow()->setGeometry(200, 150, 600, 400);
        MainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainWindow()));
        std::unique_ptr<QDialog> dialog(MakeDialog(DlgAbout, MainWindow()));
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("credits")));
        QTimer::singleShot(0, dialog.get(), [&] {
            QPoint expected = CentredPosition(MainWindow()->frameGeometry(), dialog->frameGeometry().size());
            QCOMPARE(dialog->frameGeometry().topLeft(), expected);
            dialog->reject();
        });
        ShowDialog(dialog.get());
    }

    // The No Icon warning wraps its text when it shows; it was centred on its unwrapped width. Like
    // the dialogs, it has no minimise or maximise button.
    void noIconWarningIsCentredAsShown() {
        CreateMainWindow();  // the program's own message boxes
        MainWindow()->setGeometry(319, 60, 640, 480);
        MainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainWindow()));
        QRect shown;
        Qt::WindowFlags flags;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->frameGeometry();
                flags = box->windowFlags();
                box->done(0);
            }
        });
        poll.start(10);
        RunCommand(CmdNoIcon);
        QVERIFY(shown.isValid());
        QRect main = MainWindow()->frameGeometry();
        QCOMPARE(shown.topLeft(), CentredPosition(main, shown.size()));
        QVERIFY(shown.width() < main.width());  // wrapped, as it is shown
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(flags & Qt::CustomizeWindowHint);
    }

    // A placement stored on a screen that is gone was applied as it stood (60 x 30 pixels in sight).
    void storedPlacementOffTheScreenComesBack() {
        const QMargins bar(0, 20, 0, 0);
        const QList<QRect> one{QRect(0, 0, 1920, 1080)};
        const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        struct Case {
            QRect stored;
            const QList<QRect>* screens;
            QRect placed;
        };
        const Case cases[] = {
            {QRect(100, 80, 640, 480), &one, QRect(100, 80, 640, 480)},        // in sight: unchanged
            {QRect(1860, 1050, 640, 480), &one, QRect(1280, 600, 640, 480)},   // 60 x 30 in sight
            {QRect(-5000, -3000, 640, 480), &one, QRect(0, 20, 640, 480)},     // far off
            {QRect(0, 0, 3000, 2000), &one, QRect(0, 20, 1920, 1060)},         // larger than the screen
            {QRect(3000, 100, 640, 480), &two, QRect(2560, 100, 640, 480)},    // mostly on the second
            {QRect(5000, 300, 640, 480), &two, QRect(2560, 300, 640, 480)},    // a third, gone: the nearest
            {QRect(1800, 300, 640, 480), &two, QRect(1920, 300, 640, 480)},    // across: the larger part
        };
        for (const Case& c : cases) QCOMPARE(PlacementOnScreen(c.stored, bar, *c.screens), c.placed);

        folder->Write("POWERHUNT.INI", "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nAutoInstall=1\r\n"
                                       "Left=5000\r\nTop=4000\r\nRight=5640\r\nBottom=4480\r\n");
        QCOMPARE(StartProgram({"-W", folder->path()}), -1);
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(MainWindow()->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                           .arg(MainWindow()->x())
                                                                           .arg(MainWindow()->y())
                                                                           .arg(MainWindow()->width())
                                                                           .arg(MainWindow()->height())));
        QCOMPARE(MainWindow()->size(), QSize(640, 480));
        FinishProgram();
    }

    void morpionFirstTitleAndAMove() {
        ResetMorpion();
        QCOMPARE(CountDrawableLines(), 28);
        QVERIFY(!CanDrawLine(0, 5, 0));   // off the board at once
        QVERIFY(!CanDrawLine(17, 8, 4));  // runs off the board
        QWidget* window = OpenMorpionWindow();
        QWidget* board = OpenBoard(400);  // cells of 20 pixels
        QTRY_VERIFY(!window->grab().isNull());
        window->grab();
        QCOMPARE(window->windowTitle(), QStringLiteral("Morpion: Score= 0  Moves= 28 Pos=0,0"));
        QCOMPARE(OpenMorpionWindow(), window);  // the same game window

        auto move = [board](int x, int y, Qt::MouseButtons buttons) {
            QPointF at(x * 20 + 3, y * 20 - 2);
            QMouseEvent event(QEvent::MouseMove, at, board->mapToGlobal(at), Qt::NoButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(board, &event);
        };
        move(12, 5, Qt::NoButton);
        QCOMPARE(MorpionBoard.mode, 1);
        move(12, 5, Qt::LeftButton);  // held over a point with a line: the anchor
        QCOMPARE(MorpionBoard.mode, 2);
        move(11, 5, Qt::NoButton);  // released, towards the row of the cross: preview
        QCOMPARE(MorpionBoard.mode, 3);
        QCOMPARE(QPoint(MorpionBoard.previewX, MorpionBoard.previewY), QPoint(8, 5));
        QPointF at(11 * 20, 5 * 20);
        QMouseEvent release(QEvent::MouseButtonRelease, at, board->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(board, &release);
        QVERIFY(MorpionOccupied(12, 5));
        QCOMPARE(MorpionBoard.score, 1);
        QVERIFY(!CanDrawLine(12, 5, 0));
        QVERIFY(!CanDrawLine(8, 5, 4));  // the same line from its other end
        int count = CountDrawableLines();
        QVERIFY(count != 28);
        window->grab();
        QCOMPARE(window->windowTitle(), QStringLiteral("Morpion: Score= 1  Moves= %1 Pos=12,5").arg(count));

        window->close();
        QTRY_VERIFY(!MorpionWindow());
        window = OpenMorpionWindow();  // reopened: the same board
        window->grab();
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("Morpion: Score= 1")));
        CloseMorpionWindow();

        // No line left: "Finished".
        std::memset(MorpionBoard.occupied, 0, sizeof MorpionBoard.occupied);
        QCOMPARE(MorpionTitle(CountDrawableLines()), std::string("Finished: (Score= 1  Moves= 0)"));
        QVERIFY(MorpionBoard.finished);
    }

    // The pointer modes, step by step on a 400-pixel board (cells of 20): hover, anchor, preview, and
    // the ways back to idle.
    void morpionPointerModes() {
        ResetMorpion();
        struct Step {
            int x, y;  // board point under the pointer; 30 is off the board
            bool held;
            int mode;
        };
        const Step steps[] = {
            {12, 5, false, 1},                     // hover
            {30, 5, false, 0},                     // off the board
            {12, 5, true, 2},                      // held over a point with a drawable line: the anchor
            {30, 5, true, 2},                      // off the board with the button held: kept
            {12, 5, true, 2},                      // back on the anchor: no direction
            {11, 5, true, 3},                      // dragged along a drawable line: preview
            {12, 5, true, 2},  {11, 5, false, 3},  // released, towards a drawable line: preview
            {12, 6, false, 2},                     // a direction without a line ends the preview
            {10, 5, false, 3}, {30, 5, false, 0},  // off the board without the button
        };
        for (const Step& step : steps) {
            MorpionMouseMove(step.x * 20, step.y * 20, step.held, 400, 400);
            QCOMPARE(MorpionBoard.mode, step.mode);
        }
        // A client area too small for one pixel per point maps every pointer off the board.
        MorpionMouseMove(12, 5, false, 10, 10);
        QCOMPARE(MorpionBoard.mode, 0);
    }

    // Two lines end to end on one row, the second drawn from its right end: neither can be drawn
    // again from either end, no line of that row may share a point with them, and the picture joins
    // the points of each line but not the gap between the two.
    void morpionLinesEndToEndStayApart() {
        ResetMorpion();
        std::memset(MorpionBoard.occupied, 0, sizeof MorpionBoard.occupied);
        for (int x = 0; x < 10; ++x) MorpionBoard.occupied[x * kMorpionSize + 10] = 1;
        QVERIFY(MakeMorpionMove(0, 10, 4));
        QVERIFY(MakeMorpionMove(9, 10, 0));
        QVERIFY(!MakeMorpionMove(5, 10, 4));
        for (int x = 0; x < 10; ++x) QVERIFY(!CanDrawLine(x, 10, 0) && !CanDrawLine(x, 10, 4));
        QCOMPARE(CountDrawableLines(), 0);
        QCOMPARE(MorpionBoard.score, 2);

        QWidget* window = OpenMorpionWindow();
        QImage picture = OpenBoard(400)->grab().toImage();  // cells of 20 pixels
        QCOMPARE(window->windowTitle(), QStringLiteral("Finished: (Score= 2  Moves= 0)"));
        const QColor line(0x14, 0x78, 0xC8), background(0x40, 0x40, 0x40);
        QCOMPARE(picture.pixelColor(70, 200), line);         // between points 3 and 4
        QCOMPARE(picture.pixelColor(110, 200), line);        // between points 5 and 6
        QCOMPARE(picture.pixelColor(90, 200), background);   // between the two lines
        QCOMPARE(picture.pixelColor(190, 200), background);  // past the second line's end
        CloseMorpionWindow();
    }

    // A new player found no way to move: only press, nudge, release, then click drew a line, and a
    // wrong gesture left the anchor stuck. A click on each end, or a drag along the line, draws it.
    void morpionClicksAndDragsDrawALine() {
        struct Case {
            // m move, d move with the button held, p press, r release, R right press, E Esc; at x,y
            const char* gesture;
            bool drawn;
            int mode;  // afterwards
        };
        const Case cases[] = {
            {"m12,5 p12,5 r12,5 m8,5 p8,5 r8,5", true, 1},  // click on each end
            {"p8,5 r8,5 m12,5 p12,5 r12,5", true, 1},       // from the other end
            {"p12,5 d11,5 d9,5 d8,5 r8,5", true, 1},        // drag along the line
            {"p12,5 r12,5 m8,5", false, 3},                 // second click pending: preview
            {"p12,5 r12,5 p12,5 r12,5 m8,5", false, 1},     // the anchor clicked again lets go
            {"p12,5 r12,5 R12,5 m8,5", false, 1},           // so does a right click
            {"p12,5 r12,5 E0,0 m8,5", false, 1},            // and Esc
            {"p12,5 r12,5 p2,2 r2,2 m8,5", false, 1},       // and a click where no line starts
            {"p12,5 r12,5 p2,2 r2,2 p8,5 r8,5 m12,5 p12,5 r12,5", true, 1},  // then a fresh try
        };
        for (const Case& c : cases) {
            ResetMorpion();
            QWidget* board = OpenBoard(400);  // cells of 20 pixels
            for (const QString& step : QString::fromLatin1(c.gesture).split(QLatin1Char(' '))) {
                char kind = step.at(0).toLatin1();
                QStringList xy = step.mid(1).split(QLatin1Char(','));
                QPointF at(xy[0].toInt() * 20 + 2, xy[1].toInt() * 20 + 1);
                if (kind == 'E') {
                    QTest::keyClick(MorpionWindow(), Qt::Key_Escape);
                    continue;
                }
                QEvent::Type type = kind == 'p' || kind == 'R' ? QEvent::MouseButtonPress
                                    : kind == 'r'              ? QEvent::MouseButtonRelease
                                                               : QEvent::MouseMove;
                Qt::MouseButton button = kind == 'p' || kind == 'r' ? Qt::LeftButton
                                         : kind == 'R'              ? Qt::RightButton
                                                                    : Qt::NoButton;
                Qt::MouseButtons held = kind == 'p' || kind == 'd' ? Qt::LeftButton
                                        : kind == 'R'              ? Qt::RightButton
                                                                   : Qt::NoButton;
                QMouseEvent event(type, at, board->mapToGlobal(at), button, held, Qt::NoModifier);
                QApplication::sendEvent(board, &event);
            }
            QVERIFY2(MorpionOccupied(12, 5) == c.drawn, c.gesture);
            QVERIFY2(MorpionBoard.score == (c.drawn ? 1 : 0), c.gesture);
            QVERIFY2(MorpionBoard.mode == c.mode, c.gesture);
            CloseMorpionWindow();
        }
    }

    // The window says how to play, step by step; occupied points are dots that no line covers.
    void morpionSaysHowToPlayAndPointsStandOut() {
        ResetMorpion();
        QWidget* board = OpenBoard(400);
        auto* hint = MorpionWindow()->findChild<QLabel*>(QStringLiteral("hint"));
        QVERIFY(hint && hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("click a point where a yellow line starts")));
        QTest::mousePress(board, Qt::LeftButton, Qt::NoModifier, QPoint(12 * 20, 5 * 20));
        QCOMPARE(MorpionBoard.mode, 2);
        QVERIFY(hint->text().contains(QStringLiteral("Now click the other end")));

        MorpionLetGo();
        MorpionMouseMove(1000, 1000, false, 400, 400);  // the pointer away: no hover mark
        QImage picture = board->grab().toImage();
        const QColor dot(0xF0, 0xF0, 0xF0), drawable(0xDC, 0xC8, 0x28);
        for (QPoint offset : {QPoint(0, 0), QPoint(3, 0), QPoint(0, -3), QPoint(2, 2)})
            QCOMPARE(picture.pixelColor(QPoint(160, 100) + offset), dot);  // (8, 5), on a yellow line
        QCOMPARE(picture.pixelColor(240, 100), drawable);                 // (12, 5), empty
        QCOMPARE(picture.pixelColor(230, 100), drawable);                 // between (11, 5) and (12, 5)
        CloseMorpionWindow();
    }

    // The first start in a folder given quoted, with a space in it: the window shows (no queue), the
    // start at login is installed once, the owner becomes the user name, the menu follows the
    // settings, and in hidden mode a minimised window goes out of sight.
    void firstStartInstallsAtLoginAndFollowsTheSettings() {
        std::string work = folder->path() + "/my work";
        QVERIFY(QDir().mkpath(QString::fromStdString(work)));
        std::FILE* f = std::fopen((work + "/POWERHUNT.INI").c_str(), "wb");
        QVERIFY(f);
        std::fputs("CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nTrayIcon=0\r\nHideIcon=1\r\n", f);
        std::fclose(f);
        QCOMPARE(StartProgram({"-W", "\"" + work + "\""}), -1);
        QCOMPARE(CurrentFolder(), work);
        QMainWindow* window = MainWindow();
        QVERIFY(window->isVisible() && !window->isMinimized());
        QCOMPARE(GetSettingInt("AutoInstall"), 1);
        // The entry starts this program on this folder at the next login.
        std::string entry = folder->Read(".config/autostart/" + AutostartFileName(ProgramPath(), work));
        QVERIFY2(entry.find("Exec=\"" + ProgramPath() + "\" -W \"" + work + "\"\n") != std::string::npos,
                 entry.c_str());
        QVERIFY(FindMenuAction(CmdUninstall)->isEnabled());
        QVERIFY(FindMenuAction(CmdNormalInstall)->isChecked());
        QCOMPARE(
            Pane()->DrawnLines().mid(Pane()->DrawnLines().size() - 2),
            (QStringList{QStringLiteral(
                             "Powerhunt will start automatically the next time you'll restart your computer"),
                         QStringLiteral("You can disable this by clicking on Options/Uninstall")}));
        QVERIFY(!GetSettingText("UserName").empty());
        QVERIFY(FindMenuAction(CmdNoIcon)->isChecked());
        QVERIFY(!FindMenuAction(CmdTrayIcon)->isChecked());
        QVERIFY(!FindMenuAction(CmdHuntlink)->isEnabled());  // "DIALUP" is 0
        QVERIFY(!TrayIcon());

        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        RunCommand(CmdExit);
        QVERIFY(!MainWindow());
        QVERIFY(folder->Read("my work/POWERHUNT.INI").find("Left=") != std::string::npos);
        FinishProgram();
    }

    void closingWhileASearchRunsSavesAndEndsEveryThread() {
        ExtraDriverRegistration = RegisterWaitingSearch;
        folder->Write("WORKSUM.INI", "SUM=5,100,200,2,3,1,100,0\r\n");
        folder->Write("POWERHUNT.INI",
                      "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nAutoInstall=1\r\n"
                      "Left=100\r\nTop=80\r\nRight=740\r\nBottom=560\r\n");
        QCOMPARE(StartProgram({"-W", folder->path()}), -1);
        // Queued work and no tray on this desktop: minimised, and the work continues by itself.
        QVERIFY(MainWindow()->isMinimized());
        QCOMPARE(MainWindow()->normalGeometry(), QRect(100, 80, 640, 480));
        QTRY_VERIFY(searchesEntered.load() == 1);
        QTRY_COMPARE(MenuText(CmdStop), QStringLiteral("Stop\tESC"));

        // What a second copy asks through the control socket: the window comes back.
        std::string name = folder->path();
        std::thread([name] {
            CommandResult answer;
            SendToRunningCopy(name, CommandRequest{{kRaiseRequest}, {}}, &answer);
        }).detach();
        QTRY_VERIFY(MainWindow()->isVisible() && !MainWindow()->isMinimized());

        MainWindow()->close();
        QCOMPARE(AnyThreadRunning(), 2);
        QVERIFY(!MainWindow());
        QVERIFY(folder->Exists("S5-100.2"));
        std::string settings = folder->Read("POWERHUNT.INI");
        for (const char* stored : {"Left=100\r\n", "Top=80\r\n", "Right=740\r\n", "Bottom=560\r\n"})
            QVERIFY2(settings.find(stored) != std::string::npos, stored);
        QCOMPARE(folder->Read("WORKSUM.INI"), std::string("SUM=5,100,200,2,3,1,100,0\r\n"));
        FinishProgram();
    }

    void secondCopyRaisesTheFirstAndExits() {
        QString program = QString::fromStdString(BuildFolder()) + QStringLiteral("/ui/qt/powerhunt");
        QString work = QString::fromStdString(folder->path());
        folder->Write("POWERHUNT.INI",
                      "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nAutoInstall=1\r\n");
        QProcess first;
        first.start(program, {QStringLiteral("-W"), work});
        QVERIFY(first.waitForStarted());
        std::string name = folder->path();
        CommandResult answer;
        QTRY_VERIFY_WITH_TIMEOUT(SendToRunningCopy(name, CommandRequest{{kRaiseRequest}, {}}, &answer),
                                 10000);
        // A console subcommand is carried out by the running window.
        QVERIFY(SendToRunningCopy(name, CommandRequest{{"add", "SUM=5,100,200,2,3,1,100,0"}, {}}, &answer));
        QCOMPARE(answer.status, 0);

        QProcess second;
        second.start(program, {QStringLiteral("-W"), work});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);  // the end of the session
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(folder->Read("POWERHUNT.INI").find("Left=") != std::string::npos);
    }

    // Starts the program on the test folder, closing the message box a refused start shows (its text
    // in `shown`); the start's result.
    int StartClosingItsMessageBox(QString* shown) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *shown = box->text();
                box->done(0);
            }
        });
        poll.start(10);
        return StartProgram({"-W", folder->path()});
    }

    // A queue file that cannot be read was taken as empty and then overwritten: now the program says
    // which file and why, and ends before it computes or writes anything.
    void unreadableQueueEndsTheProgramAndIsLeftAlone() {
        folder->Write("POWERHUNT.INI", "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nAutoInstall=1\r\n");
        folder->Write("queue-elsewhere", "SUM=5,140,150,1,4,0,140,0\r\n");
        QVERIFY(::symlink(folder->File("queue-elsewhere").c_str(), folder->File("WORKSUM.INI").c_str()) == 0);
        QString shown;
        QCOMPARE(StartClosingItsMessageBox(&shown), kExitUnreadableFile);
        QVERIFY2(shown.contains(QStringLiteral("WORKSUM.INI")), qPrintable(shown));
        QVERIFY(!MainWindow());
        QCOMPARE(folder->Read("queue-elsewhere"), std::string("SUM=5,140,150,1,4,0,140,0\r\n"));
        QVERIFY(!folder->Exists("SOLUTION.TXT"));
    }

    // On a folder where the headless program runs, the desktop program ended after 0.8 s with no
    // window and no word.
    void desktopOnAFolderOfTheHeadlessProgramSaysSo() {
        folder->Write("POWERHUNT.INI", "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nAutoInstall=1\r\n");
        folder->Write("WORKSUM.INI", "SUM=5,140,1000000,1,4,0,140,0\r\n");
        QProcess cli;
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(QString::fromStdString(BuildFolder()) + QStringLiteral("/ui/console/powerhunt-cli"),
                  {QStringLiteral("-W"), QString::fromStdString(folder->path())});
        QVERIFY(cli.waitForStarted());
        CommandResult answer;
        QTRY_VERIFY_WITH_TIMEOUT(SendToRunningCopy(folder->path(), CommandRequest{{"status"}, {}}, &answer), 10000);

        QString shown;
        QCOMPARE(StartClosingItsMessageBox(&shown), kExitAlreadyRunning);
        QVERIFY2(shown.contains(QStringLiteral("already running")), qPrintable(shown));
        QVERIFY2(shown.contains(QString::fromStdString(folder->path())), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("powerhunt-cli")));
        QVERIFY(!MainWindow());

        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        QVERIFY(cli.waitForFinished(20000));
    }

    // The desktop program itself, with a real general search running: the window (framed with its
    // title, and a panel strip with the tray icon and its tip, which the offscreen platform does not
    // draw), the Test menu while running, the tray pictures and popup, and the game.
    void renderScreenshots() {
        TrayAvailable = [] { return true; };
        folder->Write("POWERHUNT.INI",
                      "CpuType=8\r\nCpuSpeed=1000\r\nCpuNumber=1\r\nCpus=1\r\nAutoInstall=0\r\n"
                      "DisplayFrequency=1\r\nPriority=9\r\n");
        // Finds 144^5 = 133^5 + 110^5 + 84^5 + 27^5 soon after it starts, then goes on.
        folder->Write("WORKSUM.INI", "SUM=5,140,1000000,1,4,0,140,0\r\n");
        QCOMPARE(StartProgram({"-W", folder->path()}), -1);
        ShowMessageHook = RecordMessage;
        QMainWindow* window = MainWindow();
        QVERIFY(!window->isVisible());  // queued work and a tray icon: started hidden
        RaiseMainWindow();
        window->resize(760, 440);
        auto paneHolds = [](const char* text) {
            for (int i = 1; i < kPaneLines; ++i)
                if (GetOutputLine(i).find(text) != std::string::npos) return true;
            return false;
        };
        // Not asserted: on a busy machine the search may not have got that far.
        if (!QTest::qWaitFor([&] { return paneHolds("New result"); }, 20000))
            qInfo("the search has not reached 144 yet; the screenshot shows where it is");
        QTRY_VERIFY(window->windowTitle().startsWith(QStringLiteral("Powerhunt - ")));
        QTRY_COMPARE(MenuText(CmdStop), QStringLiteral("Stop\tESC"));
        QVERIFY(TrayIcon());
        QString shots = ShotFolder();
        QVERIFY(Framed(window, TrayIcon()).save(shots + QStringLiteral("/main-window.png")));

        QMenu* test = window->menuBar()->actions()[0]->menu();
        test->popup(window->mapToGlobal(QPoint(0, window->menuBar()->height())));
        QTRY_VERIFY(test->isVisible());
        QVERIFY(test->grab().save(shots + QStringLiteral("/test-menu-running.png")));
        test->hide();
        QVERIFY(BusyIcon().pixmap(64).save(shots + QStringLiteral("/tray-busy.png")));
        QVERIFY(IdleIcon().pixmap(64).save(shots + QStringLiteral("/tray-idle.png")));
        QMenu* tray = TrayIcon()->contextMenu();
        tray->popup(QPoint(300, 300));
        QTRY_VERIFY(tray->isVisible());
        QVERIFY(tray->grab().save(shots + QStringLiteral("/tray-menu.png")));
        tray->hide();

        // The game after one move, previewing the next line.
        RunCommand(CmdMorpion);
        QWidget* game = MorpionWindow();
        OpenBoard(420);  // cells of 21 pixels
        QVERIFY(MakeMorpionMove(12, 5, 0));
        MorpionMouseMove(14 * 21, 8 * 21, false, 420, 420);
        MorpionMouseMove(14 * 21, 8 * 21, true, 420, 420);
        MorpionMouseMove(13 * 21, 8 * 21, false, 420, 420);
        QCOMPARE(MorpionBoard.mode, 3);
        QImage board = game->grab().toImage();
        QImage framedGame(board.width(), board.height() + 24, QImage::Format_RGB32);
        framedGame.fill(QColor(0x30, 0x30, 0x38));
        QPainter p(&framedGame);
        p.setPen(Qt::white);
        p.drawText(QRect(8, 0, board.width() - 8, 24), Qt::AlignVCenter, game->windowTitle());
        p.drawImage(0, 24, board);
        p.end();
        QVERIFY(framedGame.save(shots + QStringLiteral("/morpion.png")));
        qInfo("screenshots in %s", qPrintable(QDir(shots).absolutePath()));

        window->close();
        QCOMPARE(AnyThreadRunning(), 2);
        FinishProgram();
        QVERIFY(folder->Read("WORKSUM.INI").rfind("SUM=5,", 0) == 0);  // the rest of the range stays queued
    }
};

QTEST_MAIN(GuiTest)
#include "gui_test.moc"
