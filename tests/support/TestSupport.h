#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

// Helpers every test executable shares.
namespace testsupport {

// A fresh folder for this test process, removed when the process ends. HOME and the XDG
// folders point below it, so no test touches the real user's files.
QString temporaryRoot();
// A new empty folder below temporaryRoot().
QString makeTemporaryFolder(const QString &prefix = QStringLiteral("t"));
// A file in tests/data.
QString dataPath(const QString &relativePath);
// Runs the GUI thread's event loop until `condition` holds or `timeoutMs` passes; answers
// whether the condition held.
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Gives `start` the keyboard and presses Tab on whatever has it until `target` does, at most
// `presses` times; answers the widget that has the keyboard then (null when none has).
QWidget *tabUntil(QWidget *start, const QWidget *target, int presses);
// Turns a mouse wheel by `notches` (positive: away from the user) with the pointer over the
// middle of `over`, delivered as the window system delivers it: to the widget under the
// pointer in its window, and on to the parents while each one leaves it. The widget must be
// shown.
void turnWheel(QWidget *over, int notches);
// A PNG chunk of `type` holding `data`, with its length and check sum.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data);

// The messages logged, on any thread, while it lives: those of the logging categories whose
// name ends with `category` ("makernotes"; "default" for qInfo() and its kin), or of every one.
// One lives at a time; the handler before it gets them too.
class LoggedLines
{
public:
    explicit LoggedLines(const QByteArray &category = {});
    ~LoggedLines();
    LoggedLines(const LoggedLines &) = delete;
    LoggedLines &operator=(const LoggedLines &) = delete;
    QStringList lines() const;

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
