/*
 * Runs openMSX as a child process and talks to it in XML over its standard input and output.
 * Starting it opens the root element on its input, and each command sent after that queues a
 * handler and writes one line. Output is parsed piece by piece as it arrives, and a finished reply
 * element is paired with the oldest queued handler, so the queue must keep the order of the
 * commands. When the process ends, the handlers still queued are answered with a failure before
 * the end is announced.
 */
#include "emulators/openmsx/OpenMsxControl.h"

#include "platform/Process.h"

#include <QTimer>

#include <fcntl.h>

namespace openmsx {

namespace {

// A Tcl command may hold characters that would break the XML around it: `a<b` goes out as
// `a&lt;b`.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

ControlConnection::ControlConnection(QObject *parent)
    : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ControlConnection::readOutput);
    connect(&m_process, &QProcess::finished, this, [this] {
        // Replies still in the pipe must reach their handlers before the remaining ones are
        // failed.
        readOutput();
        // Set before the handlers run, so a command sent from one of them is refused at once and
        // not queued.
        m_ended = true;
        // Commands left without a reply get none.
        while (!m_waiting.empty()) {
            if (m_waiting.front())
                m_waiting.front()(Reply{false, QStringLiteral("openMSX has ended")});
            m_waiting.pop();
        }
        emit finished();
    });
}

ControlConnection::~ControlConnection()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Without this the wait below would run the handlers of an owner that is already being
        // torn down.
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool ControlConnection::start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                              const QString &errorFile, const QProcessEnvironment &environment)
{
    m_ended = false;
    m_reader.clear();
    m_depth = 0;
    m_process.setWorkingDirectory(workingDirectory);
    if (!environment.isEmpty())
        m_process.setProcessEnvironment(environment);
    m_process.setStandardErrorFile(errorFile.isEmpty() ? QProcess::nullDevice() : errorFile);
    // openMSX holds the launch's lock as long as it runs, as every emulator the launcher starts does: a
    // launcher started meanwhile sees the launch as live and leaves its media alone, even once this
    // launcher is gone.
    const int shared = platform::Process::sharedDescriptor();
    // Runs in the child before openMSX replaces it. Clearing the close-on-exec flag there keeps
    // the descriptor open in openMSX.
    m_process.setChildProcessModifier([shared] {
        if (shared >= 0)
            ::fcntl(shared, F_SETFD, 0);
    });
    m_process.start(program, arguments + QStringList{QStringLiteral("-control"), QStringLiteral("stdio")});
    if (!m_process.waitForStarted(30000))
        return false;
    m_process.write("<openmsx-control>\n");
    return true;
}

bool ControlConnection::isRunning() const
{
    return m_process.state() == QProcess::Running && !m_ended;
}

void ControlConnection::send(const QString &command, ReplyHandler handler)
{
    // The handler then runs before this call returns, so a caller that waits for it must allow for
    // that.
    if (!isRunning()) {
        if (handler)
            handler(Reply{false, QStringLiteral("openMSX is not running")});
        return;
    }
    // An empty handler is queued too, or later replies would go to the wrong handlers.
    m_waiting.push(std::move(handler));
    m_process.write("<command>" + escaped(command) + "</command>\n");
}

void ControlConnection::quit(int graceMs)
{
    if (!isRunning())
        return;
    // A closed standard input without `exit` would leave openMSX spinning.
    send(QStringLiteral("exit"));
    QTimer::singleShot(graceMs, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
}

int ControlConnection::exitCode() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ControlConnection::readOutput()
{
    // A read may end in the middle of an element. Depth, name and text are members so that the
    // next read carries on there.
    m_reader.addData(m_process.readAllStandardOutput());
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++m_depth;
            // The elements of interest lie right inside <openmsx-output>.
            if (m_depth == 2) {
                m_element = m_reader.name().toString();
                m_attributes = m_reader.attributes();
                m_text.clear();
            }
        } else if (token == QXmlStreamReader::Characters && m_depth == 2) {
            // The text of one element can come in several pieces.
            m_text += m_reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (m_depth == 2)
                handleElement(m_element, m_attributes, m_text);
            --m_depth;
        } else if (token == QXmlStreamReader::Invalid) {
            // Only the end of the data so far: the rest comes with the next read.
            break;
        }
    }
}

void ControlConnection::handleElement(const QString &name, const QXmlStreamAttributes &attributes, const QString &text)
{
    if (name == QLatin1String("reply")) {
        if (m_waiting.empty())
            return;
        // Taken off the queue before it runs, since a handler may itself send commands.
        ReplyHandler handler = std::move(m_waiting.front());
        m_waiting.pop();
        if (handler)
            handler(Reply{attributes.value(QLatin1String("result")) == QLatin1String("ok"), text});
    } else if (name == QLatin1String("log")) {
        emit logged(attributes.value(QLatin1String("level")).toString(), text);
    } else if (name == QLatin1String("update")) {
        emit updated(attributes.value(QLatin1String("type")).toString(),
                     attributes.value(QLatin1String("name")).toString(), text);
    }
}

} // namespace openmsx
