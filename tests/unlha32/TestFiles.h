#pragma once

#include <QByteArray>
#include <QString>

/// The folder of the shared corpus of real LZH archives.
QString corpus();

/// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
