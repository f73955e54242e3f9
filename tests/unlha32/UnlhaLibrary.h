#pragma once

#include "platform/DynamicLibrary.h"

#include <QByteArray>
#include <QList>

/// The archive library loaded by name, as the launcher loads it, with its five functions.
class UnlhaLibrary
{
public:
    struct Member
    {
        QByteArray name;
        QByteArray method;
        quint64 originalSize = 0;
        quint64 offset = 0;    ///< where its record starts in the archive
        quint64 recordEnd = 0; ///< offset + header size + compressed size
    };

    bool load();
    /// The members UnlhaFindFirst/UnlhaFindNext report with "*.*"; ok is false when the archive did not open.
    QList<Member> list(const QByteArray &archive, bool *ok = nullptr) const;
    /// Runs one command text; the library's result.
    int run(const QByteArray &command) const;
    /// `e "archive" "dir" "member"`, and `f ... -c1`.
    int extract(const QString &archive, const QString &dir, const QByteArray &member) const;
    int update(const QString &archive, const QString &dir, const QByteArray &member) const;

    using UnlhaFn = int (*)(void *, const char *, char *, uint32_t);
    using OpenFn = void *(*)(void *, const char *, uint32_t);
    using FindFirstFn = int (*)(void *, const char *, void *);
    using FindNextFn = int (*)(void *, void *);
    using CloseFn = int (*)(void *);

    OpenFn open = nullptr;
    FindFirstFn findFirst = nullptr;
    FindNextFn findNext = nullptr;
    CloseFn close = nullptr;
    UnlhaFn unlha = nullptr;

private:
    platform::DynamicLibrary m_library;
};
