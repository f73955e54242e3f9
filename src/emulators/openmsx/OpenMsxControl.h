#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <functional>
#include <memory>
#include <queue>

/// A connection to a running openMSX through its control protocol on standard input and output
/// (`-control stdio`): commands go in one `<command>` per line, replies, log lines and updates are read
/// as they come, from the event loop.
namespace openmsx {

/// openMSX's answer to one command.
struct Reply
{
    bool ok = false;
    QString text; ///< the result, or openMSX's error text
};

class ControlConnection : public QObject
{
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const Reply &)>;

    explicit ControlConnection(QObject *parent = nullptr);
    ~ControlConnection() override;

    /// Starts `program` with `arguments` and `-control stdio` in `workingDirectory`; its standard
    /// error goes to `errorFile` (none: discarded). The machine starts powered off. False when it
    /// could not be started.
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
               const QString &errorFile = QString(), const QProcessEnvironment &environment = {});
    bool isRunning() const;

    /// Sends a Tcl command; `handler` gets openMSX's reply (replies come in the order of the commands).
    void send(const QString &command, ReplyHandler handler = {});
    /// Asks openMSX to end (`exit`); kills it when it has not ended after `graceMs`.
    void quit(int graceMs = 5000);

    /// After the end: the exit status, or -1 for a crash or a kill.
    int exitCode() const;

signals:
    /// A log line of openMSX: its level ("info", "warning", "error") and text.
    void logged(const QString &level, const QString &text);
    /// An update openMSX reports after `openmsx_update enable TYPE`: type "media", the name of the
    /// medium ("diska", "cassetteplayer", ...) and its new content (empty for an eject).
    void updated(const QString &type, const QString &name, const QString &text);
    /// openMSX has ended.
    void finished();

private:
    void readOutput();
    void handleElement(const QString &name, const QXmlStreamAttributes &attributes, const QString &text);

    QProcess m_process;
    QXmlStreamReader m_reader;
    std::queue<ReplyHandler> m_waiting;
    // The element being read: its name, attributes and text so far.
    QString m_element;
    QXmlStreamAttributes m_attributes;
    QString m_text;
    int m_depth = 0;
    bool m_ended = false;
};

} // namespace openmsx
