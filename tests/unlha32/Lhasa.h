#pragma once

#include <QByteArrayList>
#include <QString>

/// Debian's lhasa command-line tool, the independent reader the tests check against.
class Lhasa
{
public:
    static QString program();
    static bool available() { return !program().isEmpty(); }
    /// Member names as `lhasa l` prints them, without directory and symbolic link entries.
    static QByteArrayList fileNames(const QString &archive);
    static bool test(const QString &archive);
    /// Extracts every member, or the one named as lhasa lists it.
    static bool extract(const QString &archive, const QString &dir, const QByteArray &member = {});
};
