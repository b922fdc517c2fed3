/*
 * Helpers for tests: folders under the root the test main names in QUILLONX_TEST_ROOT, fixture
 * paths, event pumping until a condition holds, simulated Tab presses and wheel turns, PNG chunks
 * with their CRC, and log capture. LoggedLines shares one set of globals with its handler, so only
 * the latest instance's category and lines are kept.
 */
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <QUuid>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QWidget>

#include <mutex>

namespace testsupport {

QString temporaryRoot() { return qEnvironmentVariable("QUILLONX_TEST_ROOT"); }

QString makeTemporaryFolder(const QString &prefix)
{
    // Id128 gives 32 hex digits without braces; the first 12 keep folders of one prefix apart.
    const QString path = temporaryRoot() + QLatin1Char('/') + prefix + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

QString dataPath(const QString &relativePath)
{
    return qEnvironmentVariable("QUILLONX_TEST_DATA") + QLatin1Char('/') + relativePath;
}

bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // A negative timeout never expires; a condition already true returns true at once, even with
    // no time left.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return true;
}

QWidget *tabUntil(QWidget *start, const QWidget *target, int presses)
{
    start->setFocus();
    QWidget *focused = start;
    // Stops at the target, when nothing has focus, or after `presses`; the caller compares the
    // result with the target to know whether it was reached.
    for (int i = 0; i < presses && focused && focused != target; ++i) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = start->window()->focusWidget();
    }
    return focused;
}

void turnWheel(QWidget *over, int notches)
{
    QWidget *window = over->window();
    const QPoint inWindow = over->mapTo(window, over->rect().center());
    // The deepest child under that point gets the event, as the window system would deliver it,
    // with the position in that child's coordinates.
    QWidget *target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPointF position = target->mapFrom(window, inWindow);
    // 120 is one notch of angle delta; negative notches turn the other way.
    QWheelEvent wheel(position, window->mapToGlobal(inWindow), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only a wheel event from the window system travels on to the parents of a widget that
    // leaves it; sendEvent would take that mark away, so the application is asked directly.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // Bitwise CRC-32 with PNG's reflected polynomial over type and data but not the length; 0u -
    // (crc & 1) is all ones only when the low bit is set.
    quint32 crc = 0xffffffffu;
    for (const char c : type + data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    QByteArray length(4, '\0'), sum(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    qToBigEndian(~crc, sum.data());
    return length + type + data + sum;
}

namespace {

std::mutex g_loggedLock; // guards the three below
QByteArray g_loggedCategory;
QStringList g_logged;
QtMessageHandler g_loggedPrevious = nullptr;

void keepLogged(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_loggedLock);
        // A suffix match, so an empty category records every message that has one; the previous
        // handler is called after the lock is released.
        if (context.category && QByteArray(context.category).endsWith(g_loggedCategory))
            g_logged << message;
        previous = g_loggedPrevious;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

LoggedLines::LoggedLines(const QByteArray &category)
{
    {
        std::lock_guard<std::mutex> guard(g_loggedLock);
        g_loggedCategory = category;
        g_logged.clear();
    }
    m_previous = qInstallMessageHandler(&keepLogged);
    std::lock_guard<std::mutex> guard(g_loggedLock);
    g_loggedPrevious = m_previous;
}

// Restores the handler present at construction, so nested instances must end in reverse order.
LoggedLines::~LoggedLines() { qInstallMessageHandler(m_previous); }

QStringList LoggedLines::lines() const
{
    std::lock_guard<std::mutex> guard(g_loggedLock);
    return g_logged;
}

} // namespace testsupport
